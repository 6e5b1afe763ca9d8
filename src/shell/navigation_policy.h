#pragma once

#include <webkit2/webkit2.h>

namespace velmora::shell {

// Keeps `view` on app://velmora/: other navigations are refused, web links the user clicks and
// new-window requests go to the system browser, and no second view is ever created.
void keep_view_on_app(WebKitWebView* view);

} // namespace velmora::shell
