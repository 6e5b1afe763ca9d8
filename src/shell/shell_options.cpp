/*
 * Walks the arguments from left to right into a ShellOptions, returning the usage text at the
 * first one it does not accept.
 */
#include "shell/shell_options.h"

#include <string_view>

namespace velmora::shell {

Result<ShellOptions> parse_shell_options(int argc, char** argv)
{
    static constexpr const char* usage = "usage: velmora [--automation] [--screenshot FILE]\n"
                                         "       velmora call NAME [ARGS] [--follow]\n"
                                         "       velmora bridge\n"
                                         "       velmora --version";
    ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.automation = true;
        } else if (arg == "--screenshot" && i + 1 < argc && argv[i + 1][0] != '\0') {
            // Takes the next argument as the file name and steps over it; a missing or empty one
            // gives the usage text.
            options.screenshot = argv[++i];
        } else if (arg.starts_with("--screenshot=") && arg.size() > 13) {
            // "--screenshot=" is 13 characters long, so "--screenshot=a.png" gives "a.png".
            options.screenshot = std::string(arg.substr(13));
        } else {
            return fail(usage);
        }
    }
    return options;
}

} // namespace velmora::shell
