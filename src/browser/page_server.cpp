#include "browser/page_server.h"

#include <array>
#include <chrono>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include "browser/bridge_client.h"
#include "browser/http_request.h"
#include "cli/bridge_mode.h"
#include "commands/bridge_protocol.h"
#include "commands/dispatcher.h"
#include "page_table/page_response.h"

namespace velmora::browser {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A request head is a few hundred bytes; the whole of it must come within the head timeout, and
// a body may pause at most the idle timeout between its bytes.
constexpr size_t max_head = 16 * 1024;
constexpr auto head_timeout = 10s;
constexpr auto idle_timeout = 10s;
constexpr auto write_timeout = 10s;
// The page keeps a few requests in flight and one event stream; beyond this the client is not it.
constexpr int max_connections = 64;
// Written on an idle event stream, so that a page gone without a word is noticed.
constexpr auto heartbeat_interval = 15s;

struct Reply {
    int status = 200;
    std::string_view reason = "OK";
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

std::string head_text(
    int status, std::string_view reason, const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    // The same protections as the window's page scheme, on every answer; no CORS header ever.
    bool has_policy = false;
    for (auto& header : headers)
        has_policy = has_policy || header.first == "Content-Security-Policy";
    if (!has_policy)
        out += "Content-Security-Policy: " + std::string(page::content_security_policy) + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nX-Frame-Options: DENY\r\n"
           "Referrer-Policy: no-referrer\r\nConnection: close\r\n";
    return out;
}

void send(platform::LoopbackConnection& connection, const Reply& reply)
{
    auto headers = reply.headers;
    bool has_type = false;
    for (auto& header : headers) {
        if (header.first == "Content-Type")
            has_type = true;
    }
    if (!has_type)
        headers.emplace_back("Content-Type", reply.content_type);
    std::erase_if(headers,
        [](auto& header) { return header.first == "Cache-Control" || header.first == "X-Content-Type-Options"; });
    headers.emplace_back("Content-Length", std::to_string(reply.body.size()));
    std::string bytes = head_text(reply.status, reply.reason, headers) + "\r\n" + reply.body;
    if (connection.write_all(bytes, write_timeout))
        connection.finish();
}

Reply refusal(int status, std::string_view reason)
{
    Reply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = std::string(reason) + "\n";
    return reply;
}

// Compares without stopping at the first difference, so that timing tells nothing of the token.
bool same_secret(std::string_view given, std::string_view expected)
{
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

// A page path: plain segments only. Percent escapes, back slashes and dot segments name no page
// file, and are refused rather than decoded.
bool is_plain_path(std::string_view path)
{
    if (!path.starts_with('/'))
        return false;
    if (path.find_first_of("%\\?#") != std::string_view::npos)
        return false;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The entry document, with the bridge script before the page's own module script.
std::string with_bridge_script(std::string html)
{
    std::string tag = "<script src=\"" + std::string(bridge_client_path) + "\"></script>";
    size_t head = html.find("<head>");
    html.insert(head == std::string::npos ? 0 : head + 6, tag);
    return html;
}

enum class HeadRead { ok, closed, timed_out, too_large };

// Reads up to the blank line that ends the head; what came after it stays in `rest`.
HeadRead read_head(platform::LoopbackConnection& connection, std::string& head, std::string& rest)
{
    auto deadline = Clock::now() + head_timeout;
    std::string buffer;
    std::array<char, 4096> chunk;
    for (;;) {
        size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos && end <= max_head) {
            head = buffer.substr(0, end);
            rest = buffer.substr(end + 4);
            return HeadRead::ok;
        }
        if (buffer.size() > max_head + 4)
            return HeadRead::too_large;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms)
            return HeadRead::timed_out;
        auto read = connection.read_some(chunk.data(), chunk.size(), left);
        if (read.status == platform::ReadStatus::timed_out)
            return HeadRead::timed_out;
        if (read.status != platform::ReadStatus::data)
            return HeadRead::closed;
        buffer.append(chunk.data(), read.count);
    }
}

// The body of Content-Length bytes; false when the client stopped sending or went away.
bool read_body(platform::LoopbackConnection& connection, size_t length, std::string& body)
{
    std::array<char, 16384> chunk;
    while (body.size() < length) {
        auto read = connection.read_some(chunk.data(), std::min(chunk.size(), length - body.size()), idle_timeout);
        if (read.status != platform::ReadStatus::data)
            return false;
        body.append(chunk.data(), read.count);
    }
    return body.size() == length;
}

} // namespace

PageServer::PageServer(platform::LoopbackListener listener, std::string token, CommandEnv& env, EventStreams& streams)
    : m_listener(std::move(listener)), m_token(std::move(token)), m_env(env), m_streams(streams)
{
}

Result<void> PageServer::start()
{
    try {
        std::thread([this] { accept_loop(); }).detach();
    } catch (const std::system_error& error) {
        return fail(error.what());
    }
    return {};
}

void PageServer::accept_loop()
{
    for (;;) {
        auto connection = m_listener.accept(1000ms);
        if (!connection.valid())
            continue;
        if (m_connections.fetch_add(1) >= max_connections) {
            send(connection, refusal(429, "Too Many Requests"));
            m_connections.fetch_sub(1);
            continue;
        }
        try {
            std::thread([this, connection = std::move(connection)]() mutable {
                try {
                    serve(connection);
                } catch (...) {
                    // The connection ends unanswered; nothing of a request escapes its thread.
                }
                m_connections.fetch_sub(1);
            }).detach();
        } catch (const std::system_error&) {
            m_connections.fetch_sub(1);
        }
    }
}

void PageServer::serve(platform::LoopbackConnection& connection)
{
    std::string head;
    std::string body;
    switch (read_head(connection, head, body)) {
    case HeadRead::ok:
        break;
    case HeadRead::closed:
        return;
    case HeadRead::timed_out:
        return send(connection, refusal(408, "Request Timeout"));
    case HeadRead::too_large:
        return send(connection, refusal(431, "Request Header Fields Too Large"));
    }
    auto parsed = parse_request_head(head);
    if (auto* refused = std::get_if<HeadRefusal>(&parsed))
        return send(connection, refusal(refused->status, refused->reason));
    auto& request = std::get<HttpRequest>(parsed);

    // Only our own names for the loopback address: a page of another site that a DNS rebinding
    // pointed at 127.0.0.1 sends its own name.
    std::string port = std::to_string(m_listener.port());
    std::string_view host = *request.header("host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return send(connection, refusal(403, "Forbidden"));
    if (auto origin = request.header("origin"); origin && *origin != "http://" + std::string(host))
        return send(connection, refusal(403, "Forbidden"));
    if (request.method == "OPTIONS")
        return send(connection, refusal(405, "Method Not Allowed"));
    // The token goes in its header alone: in an address it would reach logs and histories.
    if (!is_plain_path(request.target))
        return send(connection, refusal(400, "Bad Request"));
    const std::string& path = request.target;
    bool token_ok = same_secret(request.header("x-velmora-token").value_or(""), m_token);

    if (path == "/invoke") {
        if (request.method != "POST") {
            auto reply = refusal(405, "Method Not Allowed");
            reply.headers.emplace_back("Allow", "POST");
            return send(connection, reply);
        }
        if (!token_ok)
            return send(connection, refusal(403, "Forbidden"));
        if (!request.header("content-length"))
            return send(connection, refusal(411, "Length Required"));
        if (request.content_length > max_bridge_request)
            return send(connection, refusal(413, "Content Too Large"));
        if (body.size() > request.content_length)
            return send(connection, refusal(400, "Bad Request"));
        if (!read_body(connection, request.content_length, body))
            return send(connection, refusal(408, "Request Timeout"));

        auto envelope = decode_bridge_request(body);
        Json answer;
        if (!envelope.valid) {
            answer = encode_invalid_request(envelope.id);
        } else {
            auto promise = std::make_shared<std::promise<Answer>>();
            auto future = promise->get_future();
            dispatch(envelope.cmd, std::move(envelope.args), m_env,
                [promise](Answer result) { promise->set_value(std::move(result)); });
            answer = encode_bridge_reply(envelope.id, future.get());
        }
        Reply reply;
        reply.content_type = "application/json; charset=utf-8";
        reply.body = dump_compact(answer);
        return send(connection, reply);
    }

    if (request.method != "GET") {
        auto reply = refusal(405, "Method Not Allowed");
        reply.headers.emplace_back("Allow", "GET");
        return send(connection, reply);
    }
    if (request.content_length != 0 || !body.empty())
        return send(connection, refusal(400, "Bad Request"));

    if (path == "/events") {
        if (!token_ok)
            return send(connection, refusal(403, "Forbidden"));
        std::string stream_head = head_text(200, "OK", {{"Content-Type", "text/event-stream"}}) + "\r\n";
        if (!connection.write_all(stream_head + ": velmora\n\n", write_timeout))
            return;
        auto stream = m_streams.open();
        auto last_write = Clock::now();
        for (;;) {
            std::deque<std::string> batch;
            {
                std::unique_lock guard(stream->lock);
                stream->wake.wait_for(guard, 1s, [&] { return !stream->queue.empty() || stream->dropped; });
                if (stream->dropped)
                    break;
                batch.swap(stream->queue);
            }
            bool written = true;
            for (auto& message : batch)
                written = written && connection.write_all(message, write_timeout);
            if (!batch.empty())
                last_write = Clock::now();
            else if (Clock::now() - last_write >= heartbeat_interval) {
                written = connection.write_all(": \n\n", write_timeout);
                last_write = Clock::now();
            }
            // The page sends nothing on this stream: a readable socket has been closed.
            std::array<char, 512> ignored;
            auto read = connection.read_some(ignored.data(), ignored.size(), 0ms);
            if (!written || read.status == platform::ReadStatus::closed || read.status == platform::ReadStatus::failed)
                break;
        }
        m_streams.close(stream);
        return;
    }

    if (path == bridge_client_path) {
        Reply reply;
        reply.content_type = "text/javascript; charset=utf-8";
        reply.body = bridge_client_script;
        return send(connection, reply);
    }

    auto answer = page::answer_page_request(request.method, path);
    Reply reply;
    reply.status = answer.status;
    reply.reason = answer.reason;
    reply.headers = std::move(answer.headers);
    reply.body = std::move(answer.body);
    if (answer.status == 200 && (path == "/" || path == "/index.html"))
        reply.body = with_bridge_script(std::move(reply.body));
    send(connection, reply);
}

} // namespace velmora::browser
