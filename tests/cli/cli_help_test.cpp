#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "helpers/child_process.h"
#include "helpers/scoped_env.h"
#include "helpers/temp_home.h"

using namespace velmora;
using velmora::test::run_velmora;

namespace {

// Closes each usage error, after the message and, for some, the usage line of `call`.
constexpr const char* see_help = "详见 velmora --help\n";

// Without a display: help and usage errors must never need the window.
struct Headless {
    // The members are undone in reverse order when the test ends, so the display variables are
    // restored before the temporary home goes away.
    test::TempHome home;
    test::ScopedEnv display{"DISPLAY", std::nullopt};
    test::ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
};

// Line breaks are dropped and a final one adds no extra entry, but blank lines inside the text
// stay as empty strings. `usage_forms` needs those to find the end of its block.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The forms in the usage block of `velmora --help`: "  FORM  what it does".
std::vector<std::string> usage_forms(const std::string& help)
{
    std::vector<std::string> forms;
    auto lines = lines_of(help);
    // Starts at 1 to skip the heading and stops at the first empty line, before the command list.
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        // The search starts after the two-space indent, and the next double space ends the form.
        // In "  velmora bridge  text" it is found at 16, giving 14 characters, "velmora bridge";
        // single spaces inside a form don't cut it.
        auto end = lines[i].find("  ", 2);
        forms.push_back(lines[i].substr(2, end - 2));
    }
    return forms;
}

TEST(CommandLineHelp, ListsEveryFormAndEveryCommandWithItsArguments)
{
    Headless headless;
    auto help = run_velmora({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run_velmora({"-h"}).out, help.out);
    EXPECT_EQ(run_velmora({"--automation", "--help"}).out, help.out);

    auto lines = lines_of(help.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "用法：");
    auto forms = usage_forms(help.out);
    for (const char* form : {"velmora [--automation] [--screenshot FILE] [--bench-startup]",
             "velmora --browser [--no-open] [--port N] [--address-file FILE]", "velmora call NAME [ARGS] [--follow]",
             "velmora call NAME --help", "velmora bridge", "velmora bridge --help", "velmora --version",
             "velmora --help, -h"})
        EXPECT_NE(std::find(forms.begin(), forms.end(), form), forms.end()) << form;

    // One line per command naming it and each argument with its type, then a line saying what it does.
    for (auto& command : command_table()) {
        auto at = std::find_if(lines.begin(), lines.end(),
            [&](const std::string& line) { return line.starts_with(std::string("  ") + command.name + " "); });
        ASSERT_NE(at, lines.end()) << command.name;
        if (command.args.empty()) {
            EXPECT_NE(at->find("无参数"), std::string::npos) << *at;
        }
        for (auto& arg : command.args)
            EXPECT_NE(at->find(std::string(arg.key) + "（"), std::string::npos) << *at;
        ASSERT_NE(at + 1, lines.end());
        EXPECT_TRUE((at + 1)->starts_with("                          ") && (at + 1)->size() > 30) << command.name;
    }
}

TEST(CommandLineHelp, OneCommandAndTheBridge)
{
    Headless headless;
    auto shortcuts = run_velmora({"call", "create_shortcuts", "--help"});
    EXPECT_EQ(shortcuts.exit_code, 0);
    // `rfind` with position 0 can only match at the start, so this tests the beginning of the
    // output.
    EXPECT_EQ(shortcuts.out.rfind("用法：velmora call create_shortcuts '{\"productId\":…,\"targetDir\":…", 0), 0u)
        << shortcuts.out;
    EXPECT_NE(shortcuts.out.find("参数（ARGS 的成员）：productId（字符串）、targetDir（字符串）、startMenu（布尔值）"),
        std::string::npos);
    EXPECT_NE(run_velmora({"call", "get_settings", "-h"}).out.find("无参数"), std::string::npos);

    // The bridge's usage instead of the bridge: a request on its input is not answered.
    auto bridge = run_velmora({"bridge", "--help"}, "{\"id\":1,\"cmd\":\"nope\"}\n");
    EXPECT_EQ(bridge.exit_code, 0);
    EXPECT_EQ(bridge.out.rfind("用法：velmora bridge\n", 0), 0u);
    EXPECT_NE(bridge.out.find(R"({"id":ID,"cmd":"NAME","args":{…}})"), std::string::npos);
    EXPECT_NE(bridge.out.find(R"({"event":"download://progress","payload":{…}})"), std::string::npos);
    EXPECT_NE(bridge.out.find(R"("err":"invalid request"})"), std::string::npos);
    // An answer to this request would say "Command nope not found", so the absence of those words
    // shows the bridge didn't run it.
    EXPECT_EQ(bridge.out.find("not found"), std::string::npos);
}

TEST(CommandLineHelp, UsageErrorsAreShortAndPointToTheHelp)
{
    Headless headless;
    const char* call_usage = "用法：velmora call NAME [ARGS] [--follow]\n";
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
        bool call_form;
    } cases[] = {
        {{"--bogus"}, "无法识别的选项：--bogus", false},
        {{"--automation", "extra"}, "无法识别的参数：extra", false},
        {{"--screenshot"}, "--screenshot 后面缺少 FILE", false},
        {{"--screenshot="}, "--screenshot 后面缺少 FILE", false},
        {{"bridge", "--bogus"}, "无法识别的选项：--bogus", false},
        {{"--browser", "--port"}, "--port 后面缺少 N", false},
        {{"--browser", "--port", "70000"}, "--port 的值必须是 1 到 65535 之间的整数：70000", false},
        {{"--browser", "--port=8x"}, "--port 的值必须是 1 到 65535 之间的整数：8x", false},
        {{"--browser", "--address-file"}, "--address-file 后面缺少 FILE", false},
        {{"--browser", "--no-opne"}, "无法识别的选项：--no-opne", false},
        {{"call", "nope", "--help"}, "没有这个命令：nope", false},
        {{"call"}, "缺少命令名 NAME", true},
        {{"call", "--folow", "get_settings"}, "无法识别的选项：--folow", true},
        {{"call", "get_settings", "[1]"}, "ARGS 必须是一个 JSON 对象，例如 '{\"force\":true}'", true},
        {{"call", "get_settings", "{}", "more"}, "无法识别的参数：more", true},
    };
    for (auto& c : cases) {
        auto run = run_velmora(c.args);
        std::string expected = c.first_line + "\n" + (c.call_form ? call_usage : "") + see_help;
        EXPECT_EQ(run.exit_code, 2) << c.first_line;
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.out, "");
    }
}

// The README's table of the command line shows the same forms as the help.
TEST(CommandLineHelp, ReadmeTableMatchesTheHelp)
{
    Headless headless;
    // If the file can't be read the text stays empty, and the search for the heading then stops
    // the test.
    std::ifstream readme(std::string(VELMORA_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << readme.rdbuf();
    std::string content = text.str();
    auto section = content.find("## Command-line front ends");
    ASSERT_NE(section, std::string::npos);
    // If no later heading follows, `end` is npos and `substr` below simply runs to the end of the
    // text.
    auto end = content.find("\n## ", section + 1);
    std::vector<std::string> rows;
    // Matches only rows whose first cell is a `velmora` form in backticks, so the table's header
    // and divider are skipped.
    static const std::regex row(R"(^\| `(velmora[^`]*)` \|)");
    for (auto& line : lines_of(content.substr(section, end - section))) {
        std::smatch match;
        if (std::regex_search(line, match, row))
            rows.push_back(match[1]);
    }
    // Compares order and number too: a form added, removed or moved in one place must change in
    // the other.
    EXPECT_EQ(rows, usage_forms(run_velmora({"--help"}).out));
}

} // namespace
