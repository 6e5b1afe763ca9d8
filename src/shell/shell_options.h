#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace velmora::shell {

struct ShellOptions {
    // Lets WebKit's WebDriver drive the window (end-to-end tests).
    bool automation = false;
    // Writes a PNG of the page once it has loaded, then ends.
    std::optional<std::string> screenshot;
};

// The window's own arguments, after GTK has taken its own. The error is the usage text.
Result<ShellOptions> parse_shell_options(int argc, char** argv);

} // namespace velmora::shell
