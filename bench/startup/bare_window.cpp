// The anchor of the start-up benchmark: a bare GTK 3 + WebKitGTK 4.1 window of the app's size
// showing a static page (anchor/index.html, compiled in), timed as `velmora --bench-startup` times
// itself: from the process's start to the page's load finished, and to the first frame the
// window's frame clock painted after that.
//
//   velmora_bench_bare_window

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_table/page_files.h"
#include "platform/process.h"

namespace {

double load_finished_ms = 0;

double ms_since_start()
{
    return std::chrono::duration<double, std::milli>(velmora::platform::time_since_process_start()).count();
}

void on_after_paint(GdkFrameClock*, gpointer)
{
    std::printf("load finished: %.1f ms\nfirst frame painted: %.1f ms\n", load_finished_ms, ms_since_start());
    std::fflush(nullptr);
    std::_Exit(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED || load_finished_ms > 0)
        return;
    load_finished_ms = ms_since_start();
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(view)), "after-paint", G_CALLBACK(on_after_paint), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    std::string page;
    if (const auto* file = velmora::page::find_page_file("/index.html"))
        if (auto text = velmora::page::inflate(*file))
            page = std::move(*text);
    if (page.empty()) {
        std::fprintf(stderr, "the anchor page is missing\n");
        return 1;
    }
    gtk_init(&argc, &argv);
    WebKitSettings* settings = webkit_settings_new();
    // The same setting the app takes under Xvfb.
    const char* xvfb = std::getenv("VELMORA_XVFB");
    if (xvfb && *xvfb && std::string(xvfb) != "0")
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 1100, 720);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_html(view, page.c_str(), "about:blank");
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_main();
    return 0;
}
