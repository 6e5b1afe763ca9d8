#include "shell/desktop_notifications.h"

#include <string>

#include "shell/app_id.h"
#include "shell/app_origin.h"

namespace velmora::shell {

namespace {

struct Notifier {
    GtkWindow* window;
    GApplication* application = nullptr;
};

// Registered on the first notification only: it connects to the session bus, which start-up
// does not need.
GApplication* registered(Notifier& notifier)
{
    if (notifier.application)
        return notifier.application;
    // Several copies of the program may run; none of them owns the name.
    GApplication* application = g_application_new(app_id, G_APPLICATION_NON_UNIQUE);
    if (!g_application_register(application, nullptr, nullptr)) {
        g_object_unref(application);
        return nullptr;
    }
    g_signal_connect_swapped(application, "activate", G_CALLBACK(gtk_window_present), notifier.window);
    notifier.application = application;
    return application;
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* shown, gpointer data)
{
    GApplication* application = registered(*static_cast<Notifier*>(data));
    if (!application)
        return TRUE;
    GNotification* notification = g_notification_new(webkit_notification_get_title(shown));
    const char* body = webkit_notification_get_body(shown);
    if (body && *body)
        g_notification_set_body(notification, body);
    // the same tag replaces the earlier notification, as on the web
    const char* tag = webkit_notification_get_tag(shown);
    g_application_send_notification(application, tag && *tag ? tag : nullptr, notification);
    g_object_unref(notification);
    return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return FALSE;
    webkit_permission_request_allow(request);
    return TRUE;
}

} // namespace

void show_notifications_on_desktop(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window)
{
    // Granted before the page loads, so that it never has to ask: the page is the program's own.
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(std::string(app_origin).c_str());
    GList* allowed = g_list_append(nullptr, origin);
    webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
    g_list_free(allowed);
    webkit_security_origin_unref(origin);

    auto* notifier = new Notifier{window};
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), notifier);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

} // namespace velmora::shell
