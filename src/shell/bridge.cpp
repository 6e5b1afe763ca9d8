#include "shell/bridge.h"

#include <memory>
#include <string>

#include "base/texts.h"
#include "commands/bridge_protocol.h"
#include "shell/app_origin.h"
#include "shell/bridge_script.h"
#include "shell/callback_guard.h"
#include "shell/main_thread.h"

namespace velmora::shell {

namespace {

// For messages from a document that is not the app's page.
constexpr const char* foreign_document = "bridge unavailable to this document";

std::string to_json_text(JSCValue* value)
{
    char* text = jsc_value_to_json(value, 0);
    // A value that has no JSON form gives null and so an empty string, which is not valid JSON.
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Answer& result)
{
    if (result.ok) {
        JSCValue* value = jsc_value_new_from_json(context, dump_compact(result.value).c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        // An error reply rejects the page's promise with this text.
        webkit_script_message_reply_return_error_message(reply, result.error.c_str());
    }
}

} // namespace

void Bridge::install(WebKitUserContentManager* manager)
{
    // The channel name is the signal's detail, so messages of other channels do not come here. The
    // handler is connected before the channel is registered, so no message can arrive without one.
    g_signal_connect(manager, (std::string("script-message-with-reply-received::") + bridge_channel).c_str(),
        G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_channel, nullptr);

    std::string pattern = std::string(app_origin) + "*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

gboolean Bridge::on_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self)
{
    // Until the command is dispatched nothing holds the reply: a fault before that answers it here.
    guarded([&] { static_cast<Bridge*>(self)->receive(message, reply); },
        [&] { webkit_script_message_reply_return_error_message(reply, texts::message_not_taken); });
    return TRUE;
}

// WebKit does not say which frame posted a message; the main frame's address is the check.
bool Bridge::showing_app_document() const { return m_view && is_app_uri(webkit_web_view_get_uri(m_view)); }

void Bridge::receive(JSCValue* message, WebKitScriptMessageReply* reply)
{
    if (!showing_app_document()) {
        webkit_script_message_reply_return_error_message(reply, foreign_document);
        return;
    }
    // The message has no id: WebKit pairs each message with its reply.
    BridgeRequest request = decode_bridge_request(to_json_text(message));
    if (!request.valid) {
        webkit_script_message_reply_return_error_message(reply, invalid_request_text);
        return;
    }

    // The answer comes later, from the command's task, and reaches this thread only after this
    // function has returned: the reply and its context are kept once the dispatch has not thrown.
    JSCContext* context = jsc_value_get_context(message);
    dispatch(request.cmd, std::move(request.args), m_env, [this, reply, context](Answer result) {
        post_to_main([this, reply, context, result = std::move(result)] {
            guarded([&] { answer(reply, context, result); },
                [&] { webkit_script_message_reply_return_error_message(reply, texts::message_not_taken); });
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
            --m_pending;
        });
    });
    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    ++m_pending;
}

void Bridge::send_event(std::string_view name, const Json& payload)
{
    // An event for another document is dropped, not queued.
    if (!showing_app_document())
        return;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", std::string(name).c_str());
    // The payload travels as JSON text in a string argument, so it needs no escaping into script
    // source.
    g_variant_dict_insert(&arguments, "payload", "s", dump_compact(payload).c_str());
    // The first null names no script world, which selects the page's own, where the bridge script
    // defined its object. The -1 marks the script as null-terminated.
    webkit_web_view_call_async_javascript_function(
        m_view, event_delivery_script, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer) {
            // A page between documents misses the event, as a page without listeners does.
            GError* error = nullptr;
            // The finish call returns either a value or an error, and whichever comes back is
            // owned here.
            JSCValue* value
                = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
        },
        nullptr);
}

} // namespace velmora::shell
