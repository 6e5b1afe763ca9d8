#pragma once

// A loopback HTTP and HTTPS server for the tests, whose every answer is scripted down to the
// misbehaviour: wrong or missing lengths, a 206 at another offset, a connection dropped half way,
// a slow trickle, silence, a body without end. It runs on cpp-httplib, which stays inside
// test_server.cpp (Debian builds it as a library with its own compile flags).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/scoped_env.h"
#include "helpers/test_ca.h"

namespace velmora::test {

enum class Scheme { Http, Https };

// Set members one by one (designated initializers that leave members out trip -Wextra).
struct ServerOptions {
    std::string bind_address = "127.0.0.1"; // "::1" for IPv6, 127.0.0.N for another candidate address
    int port = 0; // 0: any free port
    // HTTPS: more DNS names the certificate covers, e.g. a host reached through a name override.
    std::vector<std::string> extra_names;
    CertificateNames certificate_names = CertificateNames::Loopback;
    // HTTPS: set VELMORA_CA_FILE to the test CA while the server lives.
    bool trust_ca = true;
};

// One request as the server saw it, recorded before it is answered.
struct RecordedRequest {
    std::string method;
    std::string path; // without the query
    std::multimap<std::string, std::string> params; // the query
    std::vector<std::pair<std::string, std::string>> headers;

    // The header's value (case-insensitive name), or "" when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
    // The query parameter's value, or "" when absent.
    std::string param(const std::string& name) const;
};

// An answer as it goes out on the wire.
struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type = "application/octet-stream";
    // Content-Length: the body's size unless `declared_length` says otherwise; none when false
    // (the body then ends when the connection closes).
    bool send_length = true;
    std::optional<size_t> declared_length;
    bool chunked = false; // chunked transfer coding instead of a length
    bool endless = false; // chunked, the body over and over until the client goes
    size_t drop_after = std::string::npos; // close the connection after this many body bytes
    size_t block = 64 * 1024; // body bytes per write
    std::chrono::milliseconds pause{0}; // after each block
    bool stall_after_body = false; // keep the connection open and silent until the server stops
    std::function<void()> after; // called once the body is out or the connection has gone
    // Counts the body bytes put on the wire, block by block, as a server's access log does.
    std::shared_ptr<std::atomic<uint64_t>> sent;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// A real server on a loopback port, running on threads of its own (one per connection, one
// request per connection) from construction to destruction. It answers GET (and HEAD) from a route table that a test
// may change at any time, then from the handler for any other path; 404 when neither has one. Every request is counted
// and recorded, whatever the answer. HTTPS serves a certificate of the test CA.
//
//   TestServer site(Scheme::Https);
//   site.reply("/api/products.json", 200, R"({"products":[]})");
//   site.on("/slow", [](const RecordedRequest&) { return slow_reply(100000, 100, 20ms); });
//   TestServer files([](const RecordedRequest& r) { return serve_content(bytes, r); });
//   ... site.url("/api/products.json") ... site.request_count("/api/products.json") ...
class TestServer {
public:
    explicit TestServer(Scheme scheme = Scheme::Http, ServerOptions options = {});
    // A server that answers every path with `any` (see on_any).
    explicit TestServer(Handler any, Scheme scheme = Scheme::Http, ServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Answers requests for exactly `path` (no pattern); replaces an earlier handler of that path.
    void on(const std::string& path, Handler handler);
    // A fixed answer: status, body and Content-Type.
    void reply(const std::string& path, int status, std::string body, std::string content_type = "application/json");
    // A redirect answer (302 unless told otherwise) to `location`.
    void redirect(const std::string& path, std::string location, int status = 302);
    void remove(const std::string& path);
    // Answers every path that has no handler of its own.
    void on_any(Handler handler);

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", "https://localhost:PORT" (the certificate's name), "http://[::1]:PORT".
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }

    size_t request_count() const;
    size_t request_count(const std::string& path) const;
    std::vector<RecordedRequest> requests() const;
    void clear_requests();

private:
    struct Engine;
    Reply answer(const RecordedRequest& request);

    Scheme m_scheme;
    ServerOptions m_options;
    std::unique_ptr<Engine> m_engine;
    std::optional<ScopedEnv> m_ca_env;
    int m_port = 0;

    mutable std::mutex m_lock;
    std::map<std::string, Handler> m_routes;
    Handler m_any;
    std::vector<RecordedRequest> m_requests;
};

// Replies of common shapes.
Reply text_reply(int status, std::string body, std::string content_type = "text/plain");
Reply redirect_reply(std::string location, int status = 302);
// A well-behaved file server for `content`: 200, or 206 of "bytes=N-" or "bytes=N-M", or 416 when
// N is at or past the end.
Reply serve_content(const std::string& content, const RecordedRequest& request);
// serve_content that says it serves ranges ("Accept-Ranges: bytes") of the version `etag`.
Reply serve_ranges(const std::string& content, const RecordedRequest& request, const std::string& etag = "\"v1\"");
// `block` again and again, chunked, pausing `pause` after each, until the client goes.
Reply endless_reply(std::string block, std::chrono::milliseconds pause = {});
// States Content-Length `declared` but sends only `sent` bytes before closing.
Reply truncated_reply(size_t declared, size_t sent);
// `size` bytes of 'x' with Content-Length, in blocks of `block` bytes, pausing `pause` after each.
Reply slow_reply(size_t size, size_t block, std::chrono::milliseconds pause);
// A handler that gives `reply` to every request.
Handler always(Reply reply);

} // namespace velmora::test
