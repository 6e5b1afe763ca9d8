#pragma once

#include <cstddef>
#include <string_view>

#include <webkit2/webkit2.h>

#include "commands/command_env.h"

namespace velmora::shell {

// The page's side of the command table: messages {cmd, args} from the page run as commands on
// their own tasks and are answered on the main thread; events go the other way. Only documents of
// the app's own origin are answered or sent events. Main thread only, except where stated.
class Bridge {
public:
    explicit Bridge(CommandEnv& env) : m_env(env) { }

    // Registers the message channel and injects the bridge script; before the view exists.
    void install(WebKitUserContentManager* manager);
    void set_view(WebKitWebView* view) { m_view = view; }

    void send_event(std::string_view name, const Json& payload);

    // Invocations in flight (dispatched, not yet answered).
    size_t pending() const { return m_pending; }

private:
    static gboolean on_message(
        WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    void receive(JSCValue* message, WebKitScriptMessageReply* reply);
    bool showing_app_document() const;

    CommandEnv& m_env;
    WebKitWebView* m_view = nullptr;
    size_t m_pending = 0;
};

} // namespace velmora::shell
