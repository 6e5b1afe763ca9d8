// Shortcuts as freedesktop desktop entries: one in the maker's folder of the applications menu,
// one in the desktop folder. Panels have no common interface for pinning, so a taskbar shortcut is
// never saved here.

#include "platform/shortcuts.h"

#include <sys/stat.h>
#include <system_error>

#include "base/texts.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace velmora::platform {

namespace {

std::filesystem::path home_folder()
{
    auto home = environment("HOME");
    return home && !home->empty() ? std::filesystem::path(*home) : std::filesystem::path(".");
}

std::filesystem::path menu_folder()
{
    std::filesystem::path data;
    if (auto value = environment("XDG_DATA_HOME"); value && !value->empty() && (*value)[0] == '/')
        data = *value;
    else
        data = home_folder() / ".local" / "share";
    return data / "applications" / texts::local_menu_folder;
}

std::filesystem::path desktop_folder()
{
    if (find_program("xdg-user-dir")) {
        if (auto run = run_captured({"xdg-user-dir", "DESKTOP"})) {
            auto folder = trim(to_valid_utf8(run->output));
            if (!folder.empty() && folder[0] == '/')
                return folder;
        }
    }
    return home_folder() / "Desktop";
}

// A value of type string: backslash and control characters escaped, a leading blank kept.
std::string string_value(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case ' ':
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of the Exec key: quoted when it holds a reserved character, with ", `, $ and the
// backslash escaped inside the quotes, and % doubled so that it is never read as a field code.
std::string exec_argument(std::string_view arg)
{
    bool quote = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
    std::string out;
    if (quote)
        out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    if (quote)
        out += '"';
    return out;
}

std::string exec_line(const std::filesystem::path& target)
{
    auto argv = program_command(target);
    // A program of a Wine prefix other than the default must start in that prefix again.
    if (argv.front() == "wine") {
        if (auto prefix = environment("WINEPREFIX"); prefix && !prefix->empty())
            argv.insert(argv.begin(), {"env", "WINEPREFIX=" + *prefix});
    }
    std::string line;
    for (auto& arg : argv) {
        if (!line.empty())
            line += ' ';
        line += exec_argument(arg);
    }
    return line;
}

// An image beside the executable with its name, else a generic icon of the theme.
std::string icon_for(const std::filesystem::path& target)
{
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        auto candidate = target;
        candidate.replace_extension(extension);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return "application-x-executable";
}

std::string desktop_entry(const ShortcutRequest& request)
{
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Version=1.0\n";
    entry += "Name=" + string_value(request.name) + "\n";
    entry += "Exec=" + string_value(exec_line(request.target)) + "\n";
    entry += "Path=" + string_value(request.work_folder.string()) + "\n";
    entry += "Icon=" + string_value(icon_for(request.target)) + "\n";
    entry += "Terminal=false\n";
    return entry;
}

bool save_entry(
    const std::filesystem::path& folder, const ShortcutRequest& request, bool launchable, ShortcutOutcome& outcome)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    auto file = folder / (request.file_stem + ".desktop");
    if (!replace_file(file, desktop_entry(request)))
        return false;
    if (launchable) {
        // File managers start a desktop-folder entry only when it is executable, and GNOME's
        // only when it is marked trusted as well.
        if (::chmod(file.c_str(), 0755) != 0)
            return false;
        if (find_program("gio"))
            (void)run_captured({"gio", "set", file.string(), "metadata::trusted", "true"});
    }
    outcome.saved_files.push_back(file);
    return true;
}

} // namespace

Result<ShortcutOutcome> save_shortcuts(const ShortcutRequest& request)
{
    ShortcutOutcome outcome;
    if (request.start_menu)
        outcome.start_menu = save_entry(menu_folder(), request, false, outcome);
    if (request.desktop)
        outcome.desktop = save_entry(desktop_folder(), request, true, outcome);
    if (request.taskbar)
        outcome.diagnostics = texts::local_taskbar_unsupported;
    return outcome;
}

} // namespace velmora::platform
