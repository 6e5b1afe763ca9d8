#pragma once

#include <gtk/gtk.h>

namespace velmora::shell {

// The one window: label "main", title "Velmora", 1100 × 720 centred, no smaller than 880 × 620,
// the brand icon. Closing it ends the program at once, abandoning running work.
GtkWindow* create_main_window();

} // namespace velmora::shell
