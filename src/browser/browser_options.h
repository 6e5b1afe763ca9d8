#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace velmora {

// `velmora --browser [--no-open] [--port N] [--address-file FILE]`.
struct BrowserOptions {
    // Opens the page in a browser; without, the address is only printed (tests, remote use).
    bool open = true;
    // The port asked for; the remembered one (or a new one) otherwise.
    std::optional<uint16_t> port;
    // Where the address line goes too, for a program without a console.
    std::optional<std::string> address_file;
};

// Whether the arguments ask for the browser front end.
bool asks_for_browser(int argc, char** argv);

// The options after the program's name; the error is the short usage text.
Result<BrowserOptions> parse_browser_options(int argc, char** argv);

} // namespace velmora
