#pragma once

#include <webkit2/webkit2.h>

namespace velmora::shell {

// Serves the embedded page under app://velmora/ to `*own_view` alone (the view is created after the
// scheme, hence the slot). Call before any view of `context` loads.
void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* own_view);

} // namespace velmora::shell
