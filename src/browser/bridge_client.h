#pragma once

#include <string_view>

namespace velmora::browser {

// Where the page finds the script, and the script itself: `window.__VELMORA__` over HTTP, as the
// window's bridge gives it over its message channel.
inline constexpr std::string_view bridge_client_path = "/velmora-bridge.js";
extern const char* const bridge_client_script;

} // namespace velmora::browser
