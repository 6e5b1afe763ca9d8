#pragma once

#include <webkit2/webkit2.h>

namespace velmora::shell {

// Lets WebKit's WebDriver drive the window: the session gets `*view` (created afterwards, with
// is-controlled-by-automation) and ends the program when it closes. Call before the view exists.
void allow_automation(WebKitWebContext* context, WebKitWebView* const* view);

} // namespace velmora::shell
