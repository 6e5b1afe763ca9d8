#include "cli/cli.h"

#include <iostream>
#include <string>
#include <string_view>

#include "base/texts.h"
#include "cli/bridge_mode.h"
#include "cli/call_mode.h"
#include "cli/help_text.h"
#include "cli/window_options.h"
#include "commands/command_schema.h"
#include "settings/build_settings.h"

namespace velmora {

namespace {

bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

bool asks_for_help(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (is_help(argv[i]))
            return true;
    }
    return false;
}

} // namespace

bool is_cli_invocation(int argc, char** argv)
{
    if (argc < 2)
        return false;
    std::string_view first = argv[1];
    if (first == "call" || first == "bridge" || first == "--version" || first == "--schema")
        return true;
    return asks_for_help(argc, argv) || !parse_window_options(argc, argv);
}

int usage_error(const std::string& text)
{
    std::cerr << text << "\n" << texts::cli_see_help << std::endl;
    return 2;
}

int run_cli(int argc, char** argv)
{
    std::string_view first = argv[1];
    if (first == "--version") {
        std::cout << "Velmora " << build::version << "\n";
        return 0;
    }
    if (first == "--schema") {
        std::cout << dump_indented(command_schema()) << "\n";
        return 0;
    }
    if (first == "bridge")
        return run_bridge_mode(argc - 2, argv + 2);
    if (first == "call")
        return run_call_mode(argc - 2, argv + 2);
    if (asks_for_help(argc, argv)) {
        std::cout << program_help();
        return 0;
    }
    return usage_error(parse_window_options(argc, argv).error().text);
}

} // namespace velmora
