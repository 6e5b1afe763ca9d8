#include "shell/main_window.h"

#include <cstdio>
#include <cstdlib>

#include "page_table/page_files.h"

namespace velmora::shell {

namespace {

constexpr int width = 1100;
constexpr int height = 720;
constexpr int min_width = 880;
constexpr int min_height = 620;
constexpr const char* icon_path = "/brand/velmora-icon.png";

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer)
{
    // No confirmation and no orderly shutdown: downloads are abandoned, started programs keep running.
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so the output streams
    // are flushed just before it.
    std::_Exit(0);
}

// Best effort: if the file is absent or does not unpack or decode, the window simply keeps no icon
// of its own.
void set_brand_icon(GtkWindow* window)
{
    const page::PageFile* file = page::find_page_file(icon_path);
    if (!file)
        return;
    auto png = page::inflate(*file);
    if (!png)
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The image is complete only once the loader has been closed, so both calls must succeed
    // before the pixbuf is fetched.
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr)
        && gdk_pixbuf_loader_close(loader, nullptr)) {
        // The loader owns this pixbuf. The setters take their own references, which keep it alive
        // after the loader is released.
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
            gtk_window_set_icon(window, icon);
            // Covers the program's other windows that set no icon, such as dialogs.
            gtk_window_set_default_icon(icon);
        }
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

} // namespace

GtkWindow* create_main_window()
{
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window), "main");
    gtk_window_set_role(window, "main");
    gtk_window_set_title(window, "Velmora");
    gtk_window_set_default_size(window, width, height);
    GdkGeometry limits{};
    limits.min_width = min_width;
    limits.min_height = min_height;
    // Only the minimum fields are read under this hint; the window can still grow freely.
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    set_brand_icon(window);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    return window;
}

} // namespace velmora::shell
