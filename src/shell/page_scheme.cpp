#include "shell/page_scheme.h"

#include <string>

#include <libsoup/soup.h>

#include "page_table/page_response.h"
#include "shell/app_origin.h"
#include "shell/callback_guard.h"

namespace velmora::shell {

namespace {

// Fails the load itself, with no HTTP status, unlike a 404 for a missing file, which is an
// ordinary response.
void refuse(WebKitURISchemeRequest* request, const char* why)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data)
{
    auto* own_view = *static_cast<WebKitWebView* const*>(data);
    // Another view, a worker or a download has no business with the page files.
    if (!own_view || webkit_uri_scheme_request_get_web_view(request) != own_view)
        return refuse(request, "not served to this requester");

    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return refuse(request, "malformed address");
    bool ours = g_strcmp0(g_uri_get_host(uri), std::string(app_host).c_str()) == 0;
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    if (!ours)
        return refuse(request, "unknown host");

    const char* method = webkit_uri_scheme_request_get_http_method(request);
    auto answer = page::answer_page_request(method ? method : "GET", path.empty() ? "/" : path);

    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owner) { delete static_cast<std::string*>(owner); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response
        = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
        if (name == "Content-Type")
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data)
{
    guarded([&] { serve(request, data); }, [&] { refuse(request, "internal error"); });
}

} // namespace

void register_page_scheme(WebKitWebContext* context, WebKitWebView* const* own_view)
{
    std::string scheme(app_scheme);
    // The cast only fits the untyped data parameter; on_request reads the slot as const. No
    // destroy function is given, since the slot stays the caller's.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_request, const_cast<WebKitWebView**>(own_view), nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    // Secure: the page is a secure context. Local: web content elsewhere may not load or link it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

} // namespace velmora::shell
