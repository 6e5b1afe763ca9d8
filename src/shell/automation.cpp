/*
 * Connects WebKit's automation signals to the program's window. allow_automation waits for a
 * session to start; on_automation_started then describes the program to it and connects the
 * handlers that hand over the view and end the process.
 */
#include "shell/automation.h"

#include <cstdio>
#include <cstdlib>

#include "settings/build_settings.h"

namespace velmora::shell {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view)
{
    // The pointer is read when the session asks, so the view may be created after
    // allow_automation. The variable it points to must outlive the signal connections.
    return *static_cast<WebKitWebView* const*>(view);
}

void on_will_close(WebKitAutomationSession*, gpointer)
{
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Velmora");
    // Parts that sscanf does not reach stay 0: "1.4" is reported as 1.4.0.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(build::version, "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(
        info, static_cast<guint64>(major), static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
    g_signal_connect(session, "will-close", G_CALLBACK(on_will_close), nullptr);
}

} // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* const* view)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(
        context, "automation-started", G_CALLBACK(on_automation_started), const_cast<WebKitWebView**>(view));
}

} // namespace velmora::shell
