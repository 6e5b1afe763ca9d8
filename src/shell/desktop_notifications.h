#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::shell {

// The page's web notifications as the desktop's own (GNotification under the program's application
// id, so that the notification server knows its desktop entry and icon). The page asks for one
// only while the window does not have the focus. Clicking it brings the window back.
void show_notifications_on_desktop(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window);

} // namespace velmora::shell
