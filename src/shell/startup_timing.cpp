/*
 * Measures start-up through a chain of one-shot steps: the finished load stores its time, then the
 * next after-paint signal prints both times and ends the process. One Timing object is passed
 * along as the handlers' data pointer.
 */
#include "shell/startup_timing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace velmora::shell {

namespace {

struct Timing {
    gulong load_handler = 0;
    double load_finished_ms = 0;
};

double ms_since_start()
{
    return std::chrono::duration<double, std::milli>(platform::time_since_process_start()).count();
}

void on_after_paint(GdkFrameClock*, gpointer data)
{
    auto* timing = static_cast<Timing*>(data);
    // Read before printing, so that the output's own cost is not counted.
    double painted = ms_since_start();
    std::printf("load finished: %.1f ms\nfirst frame painted: %.1f ms\n", timing->load_finished_ms, painted);
    // _Exit would drop output still buffered by stdio.
    std::fflush(nullptr);
    std::_Exit(0);
}

void watch_frames(GtkWidget* widget, Timing* timing)
{
    // The frame clock is null until the widget is realized, so callers must make sure of that
    // first.
    g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(on_after_paint), timing);
}

void on_realize(GtkWidget* widget, gpointer data) { watch_frames(widget, static_cast<Timing*>(data)); }

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* timing = static_cast<Timing*>(data);
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    timing->load_finished_ms = ms_since_start();
    // Disconnected so that a later load cannot overwrite the time or add a second paint handler.
    g_signal_handler_disconnect(view, timing->load_handler);
    // The frame clock comes with realizing the view, which is normally long before the load ends.
    if (gtk_widget_get_realized(GTK_WIDGET(view)))
        watch_frames(GTK_WIDGET(view), timing);
    else
        g_signal_connect(view, "realize", G_CALLBACK(on_realize), timing);
}

} // namespace

void report_startup_times(WebKitWebView* view)
{
    auto* timing = new Timing; // lives until the program ends
    timing->load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), timing);
}

} // namespace velmora::shell
