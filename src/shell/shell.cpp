#include "shell/shell.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/texts.h"
#include "cli/window_options.h"
#include "shell/app_id.h"
#include "shell/app_origin.h"
#include "shell/automation.h"
#include "shell/bridge.h"
#include "shell/callback_guard.h"
#include "shell/desktop_notifications.h"
#include "shell/folder_chooser.h"
#include "shell/launcher_entry.h"
#include "shell/main_thread.h"
#include "shell/main_window.h"
#include "shell/navigation_policy.h"
#include "shell/page_scheme.h"
#include "shell/platform_fonts.h"
#include "shell/screenshot.h"
#include "shell/script_dialogs.h"
#include "shell/startup_timing.h"
#include "support/task_threads.h"

namespace velmora::shell {

namespace {

// Everything the window's front end shares; made once and never destroyed (the process ends with
// _Exit, abandoning running tasks).
struct ShellRuntime {
    AppState state;
    TaskThreads pool;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Members are built in declaration order: state comes before env, which takes it, and env
    // before bridge, which is given env.
    CommandEnv env;
    Bridge bridge;
    LauncherEntry launcher;
    // Set when a load finishes, cleared again before a reload after the web process has died.
    bool loaded = false;

    ShellRuntime()
        : env{state,
            [this](std::string_view name, const Json& payload) {
                post_to_main([this, name = std::string(name), payload] {
                    bridge.send_event(name, payload);
                    launcher.follow(name, payload);
                });
            },
            [this](std::function<void()> task) { pool.spawn(std::move(task)); },
            [this](const std::string& start) { return choose_folder(window, texts::folder_dialog_title, start); }},
          bridge(env)
    {
    }
};

int startup_failed(const std::string& cause)
{
    std::cerr << texts::startup_failed << ": " << cause << std::endl;
    return 1;
}

// Xvfb has no GPU: compositing in software starts faster and needs less memory. Real desktops keep
// WebKit's default.
bool under_virtual_display()
{
    // Unset, empty and "0" mean no; other text, such as "1", means yes.
    const char* flag = std::getenv("VELMORA_XVFB");
    return flag && *flag && std::string(flag) != "0";
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<ShellRuntime*>(data)->loaded = true;
}

gboolean handle_load_failed(gchar* uri, GError* error, gpointer data)
{
    auto* runtime = static_cast<ShellRuntime*>(data);
    // Refused navigations fail too; only the page itself failing to show at start-up is fatal.
    if (!runtime->loaded
        && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    if (!runtime->loaded && is_app_uri(uri)) {
        std::fflush(nullptr);
        std::_Exit(startup_failed(error->message));
    }
    return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    return guarded([&] { return handle_load_failed(uri, error, data); }, [] { return FALSE; });
}

void handle_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* runtime = static_cast<ShellRuntime*>(data);
    if (!runtime->loaded) {
        std::fflush(nullptr);
        std::_Exit(startup_failed(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                ? "the web view's process ran out of memory"
                : "the web view's process ended"));
    }
    // The web process crashed after the page had loaded: reload it; a crash before that load
    // completes ends the program.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        runtime->loaded = false;
        webkit_web_view_load_uri(view, std::string(app_entry).c_str());
    }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    guarded([&] { handle_web_process_terminated(view, reason, data); });
}

} // namespace

int run_window(int argc, char** argv)
{
    // Set before GTK starts, because GDK takes the window class from the program name.
    g_set_prgname(app_id);
    g_set_application_name("Velmora");
    // Unlike gtk_init, this returns FALSE when no display opens instead of ending the process; it
    // also removes GTK's own arguments from argv.
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = std::getenv("DISPLAY");
        return startup_failed(std::string("cannot open display ") + (display ? display : "(DISPLAY is not set)"));
    }
    // The executable has checked the arguments already; GTK has taken its own since.
    auto options = parse_window_options(argc, argv);
    if (!options) {
        std::cerr << options.error().text << "\n" << texts::cli_see_help << std::endl;
        return 2;
    }

    auto* runtime = new ShellRuntime;
    WebKitWebContext* context = webkit_web_context_get_default();
    // The view is not made yet, so the address of its pointer is handed over; the pointer is
    // filled in below, before the page is loaded.
    register_page_scheme(context, &runtime->view);
    if (options->automation)
        allow_automation(context, &runtime->view);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    runtime->bridge.install(content);
    add_platform_fonts(content);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (under_virtual_display())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The context, content manager and automation flag can be set only at construction.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
        content, "settings", settings, "is-controlled-by-automation", options->automation ? TRUE : FALSE, nullptr));
    // The view holds its own references to both, so these are given up.
    g_object_unref(settings);
    g_object_unref(content);
    if (!view)
        return startup_failed("the web view cannot be created");
    runtime->view = view;
    runtime->bridge.set_view(view);
    keep_view_on_app(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), runtime);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), runtime);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), runtime);
    if (options->screenshot)
        screenshot_when_loaded(view, runtime->bridge, *options->screenshot);
    if (options->bench_startup)
        report_startup_times(view);

    runtime->window = create_main_window();
    own_script_dialogs(view, runtime->window);
    show_notifications_on_desktop(context, view, runtime->window);
    gtk_container_add(GTK_CONTAINER(runtime->window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, std::string(app_entry).c_str());
    gtk_widget_show_all(GTK_WIDGET(runtime->window));
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    return 0;
}

} // namespace velmora::shell
