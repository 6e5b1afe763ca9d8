#include "shell/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "shell/callback_guard.h"

namespace velmora::shell {

namespace {

// The page is quiescent once no command has been in flight for a few polls; past the limit the
// picture is taken anyway.
constexpr guint poll_ms = 25;
// At 25 ms a poll, 6 quiet polls are about 150 ms and 400 polls about 10 seconds.
constexpr int quiet_polls = 6;
constexpr int max_polls = 400;

struct Shot {
    WebKitWebView* view;
    // Held by reference, so the bridge must outlive the polling.
    const Bridge& bridge;
    std::string path;
    gulong load_handler = 0;
    int polls = 0;
    int quiet = 0;
};

// Skips destructors and exit handlers, so buffered output is flushed by hand. An empty message
// prints nothing.
[[noreturn]] void finish(int code, const std::string& message)
{
    if (!message.empty())
        std::cerr << message << "\n";
    std::fflush(nullptr);
    std::_Exit(code);
}

// A fault past the load leaves no way to the picture: the program ends with it.
[[noreturn]] void fault_ends_the_shot()
{
    std::fflush(nullptr);
    std::_Exit(1);
}

void save_snapshot(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* shot = static_cast<Shot*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!surface) {
        std::string why = error ? error->message : "no picture";
        finish(1, "screenshot: " + why);
    }
    cairo_status_t status = cairo_surface_write_to_png(surface, shot->path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        finish(1, "screenshot: " + shot->path + ": " + cairo_status_to_string(status));
    finish(0, "");
}

void on_snapshot(GObject* view, GAsyncResult* result, gpointer data)
{
    guarded([&] { save_snapshot(view, result, data); }, fault_ends_the_shot);
}

void on_painted(GObject* view, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    if (error)
        g_error_free(error);
    // Reached even when the script failed: its result is only a timing signal, and a picture is
    // still wanted.
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
        nullptr, on_snapshot, data);
}

gboolean poll_settled(gpointer data)
{
    auto* shot = static_cast<Shot*>(data);
    // The quiet polls must be consecutive: pending counts of 0, 0, 1, 0 give 1, 2, 0, 1.
    shot->quiet = shot->bridge.pending() == 0 ? shot->quiet + 1 : 0;
    if (shot->quiet < quiet_polls && ++shot->polls < max_polls)
        return G_SOURCE_CONTINUE;
    // Two animation frames: the last answers' rendering has reached the screen.
    constexpr const char* two_frames
        = "return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));";
    // WebKit waits for the returned promise before calling on_painted. The -1 says the script is
    // null-terminated.
    webkit_web_view_call_async_javascript_function(
        shot->view, two_frames, -1, nullptr, nullptr, nullptr, nullptr, on_painted, shot);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* shot = static_cast<Shot*>(data);
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // A later load must not start a second timer on the same Shot.
    g_signal_handler_disconnect(view, shot->load_handler);
    g_timeout_add(poll_ms, poll_settled, shot);
}

} // namespace

void screenshot_when_loaded(WebKitWebView* view, const Bridge& bridge, std::string path)
{
    auto* shot = new Shot{view, bridge, std::move(path)}; // lives until the program ends
    // The handler's id is kept so that the callback can disconnect itself.
    shot->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), shot);
}

} // namespace velmora::shell
