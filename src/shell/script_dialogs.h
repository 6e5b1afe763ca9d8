#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::shell {

// The page's alert, confirm and prompt boxes as the program's own dialogs: titled with the
// product name, Chinese buttons, modal over `parent`. WebKit's own box says "JavaScript - app://…"
// in English.
void own_script_dialogs(WebKitWebView* view, GtkWindow* parent);

} // namespace velmora::shell
