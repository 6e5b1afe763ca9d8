/*
 * Parses the window's command line into WindowOptions and stops with an error text at the first
 * argument it does not accept. The program's own options are tested first; what remains goes to
 * toolkit_option_length, so that toolkit options are stepped over without being stored.
 */
#include "cli/window_options.h"

#include <string_view>

#include "base/text_fill.h"
#include "base/texts.h"

namespace velmora {

namespace {

// GTK's and GDK's own options, with whether they take a value.
struct ToolkitOption {
    std::string_view name;
    bool takes_value;
};
constexpr ToolkitOption toolkit_options[] = {
    {"--display", true},
    {"--class", true},
    {"--name", true},
    {"--gtk-module", true},
    {"--gtk-debug", true},
    {"--gtk-no-debug", true},
    {"--gdk-debug", true},
    {"--gdk-no-debug", true},
    {"--g-fatal-warnings", false},
};

// How many arguments from `at` belong to a toolkit option; 0 when it is none.
int toolkit_option_length(int at, int argc, char** argv)
{
    std::string_view arg = argv[at];
    for (auto& option : toolkit_options) {
        // `--class Foo` counts as 2. A value option at the very end counts as 1, which keeps the
        // caller's index within argc.
        if (arg == option.name)
            return option.takes_value && at + 1 < argc ? 2 : 1;
        // The size test guards the index after it, and requiring '=' there keeps a longer name
        // such as "--classic" from passing as "--class".
        if (option.takes_value && arg.starts_with(option.name) && arg.size() > option.name.size()
            && arg[option.name.size()] == '=')
            return 1;
    }
    return 0;
}

} // namespace

std::string unknown_argument_text(std::string_view arg)
{
    std::string text = arg.starts_with('-') ? texts::cli_unknown_option : texts::cli_unknown_argument;
    return text.append(arg);
}

Result<WindowOptions> parse_window_options(int argc, char** argv)
{
    WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.automation = true;
        } else if (arg == "--bench-startup") {
            options.bench_startup = true;
        } else if (arg == "--screenshot") {
            // The bound is checked before argv[i + 1] is read, and an empty FILE counts as
            // missing.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return fail(fill(fill(texts::cli_missing_value, arg), "FILE"));
            options.screenshot = argv[++i];
        } else if (arg.starts_with("--screenshot=")) {
            // 13 is the length of "--screenshot=", so an argument of just that size has no file
            // name.
            if (arg.size() == 13)
                return fail(fill(fill(texts::cli_missing_value, "--screenshot"), "FILE"));
            options.screenshot = std::string(arg.substr(13));
        } else if (int length = toolkit_option_length(i, argc, argv)) {
            // The loop's own ++i covers one argument, so only a length of 2 moves the index here.
            i += length - 1;
        } else {
            return fail(unknown_argument_text(arg));
        }
    }
    return options;
}

} // namespace velmora
