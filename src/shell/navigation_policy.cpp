#include "shell/navigation_policy.h"

#include "shell/app_origin.h"
#include "shell/callback_guard.h"
#include "shell/system_browser.h"

namespace velmora::shell {

namespace {

const char* target_of(WebKitNavigationAction* action)
{
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Only what the user asked for leaves the window; a script cannot open the browser by itself.
void open_if_user_asked(WebKitNavigationAction* action)
{
    const char* uri = target_of(action);
    if (is_web_link(uri) && webkit_navigation_action_is_user_gesture(action))
        open_in_system_browser(uri);
}

gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (is_app_uri(target_of(action))) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            open_if_user_asked(action);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        open_if_user_asked(
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // Nothing the page cannot show is ever downloaded by the view.
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    return guarded([&] { return decide_policy(decision, type); },
        [&] {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
}

// window.open reaches here without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    guarded([&] { open_if_user_asked(action); });
    return nullptr;
}

// The page is an application, not a document: the browser's menu (back, reload, …) appears only
// where text is edited.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer)
{
    return !webkit_hit_test_result_context_is_editable(hit);
}

} // namespace

void keep_view_on_app(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

} // namespace velmora::shell
