#pragma once

#include <functional>

namespace velmora::shell {

// The one way back to the main thread, the only thread that touches GTK, WebKit or JavaScriptCore:
// `task` runs there from the event loop, after the caller has returned. Callable from any thread.
void post_to_main(std::function<void()> task);

// True on the thread that runs the window's event loop.
bool on_main_thread();

} // namespace velmora::shell
