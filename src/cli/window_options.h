#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora {

struct WindowOptions {
    // Lets WebKit's WebDriver drive the window (end-to-end tests).
    bool automation = false;
    // Writes a PNG of the page once it has loaded, then ends.
    std::optional<std::string> screenshot;
    // Prints the times from the start to the page loaded and to the first frame painted, then ends.
    bool bench_startup = false;
};

// The window's arguments. The toolkit's standard options pass (GTK takes them when the window
// opens); the error is the short text naming the first argument that fits neither.
Result<WindowOptions> parse_window_options(int argc, char** argv);

// The short text for an argument that no form of the program takes.
std::string unknown_argument_text(std::string_view arg);

} // namespace velmora
