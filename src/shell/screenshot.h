#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/bridge.h"

namespace velmora::shell {

// Once the page has loaded and its start-up commands have answered, writes what the view shows as
// a PNG to `path` and ends the program (exit 0, or 1 with the reason on stderr).
void screenshot_when_loaded(WebKitWebView* view, const Bridge& bridge, std::string path);

} // namespace velmora::shell
