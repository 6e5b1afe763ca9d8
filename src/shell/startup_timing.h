#pragma once

#include <webkit2/webkit2.h>

namespace velmora::shell {

// --bench-startup: prints how long after the process started the page had finished loading and
// the window's frame clock had painted its first frame after that, then ends the program (exit 0).
void report_startup_times(WebKitWebView* view);

} // namespace velmora::shell
