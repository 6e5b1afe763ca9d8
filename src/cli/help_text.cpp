#include "cli/help_text.h"

#include <algorithm>
#include <string_view>

#include "base/texts.h"

namespace velmora {

namespace {

const char* type_name(ArgType type)
{
    switch (type) {
    case ArgType::boolean:
        return texts::cli_type_boolean;
    case ArgType::string:
        return texts::cli_type_string;
    case ArgType::object:
        return texts::cli_type_object;
    }
    // Gives a value outside the three enumerators a result too.
    return texts::cli_type_object;
}

std::string_view about_of(std::string_view name)
{
    for (auto& entry : texts::cli_command_about) {
        if (name == entry.name)
            return entry.about;
    }
    return {};
}

// The synopses are ASCII, so padding by bytes lines the descriptions up.
void add_row(std::string& out, std::string_view left, std::string_view right, size_t width)
{
    out += "  ";
    out += left;
    // A left part that fills the column still gets one space: at width 24, a 10-byte name is
    // followed by 14 spaces and a 30-byte one by 1.
    out.append(left.size() < width ? width - left.size() : 1, ' ');
    out += right;
    out += '\n';
}

} // namespace

std::string argument_line(const CommandSpec& command)
{
    if (command.args.empty())
        return texts::cli_no_arguments;
    std::string line;
    for (auto& arg : command.args) {
        if (!line.empty())
            line += "、";
        line += arg.key;
        line += "（";
        line += type_name(arg.type);
        if (!arg.required) {
            line += "，";
            line += texts::cli_optional;
        }
        line += "）";
    }
    return line;
}

std::string program_help()
{
    std::string out = texts::cli_usage_title;
    out += '\n';
    // Two more than the longest synopsis, so at least two spaces precede each description.
    size_t form_width = 0;
    for (auto& form : texts::cli_forms)
        form_width = std::max(form_width, std::string_view(form.synopsis).size() + 2);
    for (auto& form : texts::cli_forms)
        add_row(out, form.synopsis, form.about, form_width);
    out += '\n';
    out += texts::cli_options_title;
    out += '\n';
    for (auto& option : texts::cli_options)
        add_row(out, option.synopsis, option.about, 20);
    out += '\n';
    out += texts::cli_call_notes;
    out += "\n\n";
    out += texts::cli_commands_title;
    out += '\n';
    for (auto& command : command_table()) {
        add_row(out, command.name, argument_line(command), 24);
        // 26 is add_row's indent of 2 plus the width of 24, which puts the description right under
        // the arguments.
        out.append(26, ' ');
        out += about_of(command.name);
        out += '\n';
    }
    return out;
}

std::string command_help(const CommandSpec& command)
{
    std::string out = texts::cli_usage_title;
    out += "velmora call ";
    out += command.name;
    if (!command.args.empty()) {
        out += " '{";
        for (auto& arg : command.args) {
            // The first argument is recognised by its address, so the loop must bind by reference;
            // with copies a comma would precede it too. Two arguments a and b give
            // '{"a":…,"b":…}'.
            if (&arg != &command.args.front())
                out += ',';
            out += '"';
            out += arg.key;
            out += "\":…";
        }
        out += "}'";
    }
    out += "\n";
    out += about_of(command.name);
    out += "\n";
    out += texts::cli_arguments_title;
    out += argument_line(command);
    out += "\n";
    return out;
}

} // namespace velmora
