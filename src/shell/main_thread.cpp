#include "shell/main_thread.h"

#include <glib.h>

#include "shell/callback_guard.h"

namespace velmora::shell {

void post_to_main(std::function<void()> task)
{
    // An idle source, never g_main_context_invoke: the latter runs the task at once when called on
    // the main thread, which would reorder it against tasks already queued.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            guarded([data] { (*static_cast<std::function<void()>*>(data))(); });
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

} // namespace velmora::shell
