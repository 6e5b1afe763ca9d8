#pragma once

// Loopback HTTP and HTTPS servers for the tests, on cpp-httplib. Debian ships cpp-httplib as a
// compiled library: the test target takes its flags from pkg-config (OpenSSL, zlib and brotli
// support on), so include <httplib.h> only through this header or with the same flags.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "helpers/temp_home.h"

namespace velmora::test {

// A test certificate authority, made at test time with the openssl command (once per test
// process, in a temporary folder removed at exit). Point VELMORA_CA_FILE at `ca_file` to make the
// program trust it (TestServer does that for its own life when it serves HTTPS).
struct TestCa {
    std::filesystem::path folder;
    std::filesystem::path ca_file; // PEM
    std::filesystem::path ca_key;
};
const TestCa& test_ca();

struct ServerCertificate {
    std::filesystem::path cert_file; // PEM, signed by test_ca()
    std::filesystem::path key_file;
};
// A server certificate for "localhost", 127.0.0.1, ::1 and `extra_names` (DNS names), signed by
// the test CA. Made once per distinct list of names.
const ServerCertificate& server_certificate(const std::vector<std::string>& extra_names = {});

enum class Scheme { Http, Https };

// Set members one by one (designated initializers that leave members out trip -Wextra).
struct ServerOptions {
    std::string bind_address = "127.0.0.1"; // "::1" for IPv6
    // More DNS names the HTTPS certificate covers, e.g. a host reached through a name override.
    std::vector<std::string> extra_names;
    // HTTPS only: set VELMORA_CA_FILE to the test CA while the server lives.
    bool trust_ca = true;
};

// One request as the server saw it, recorded before it is answered.
struct RecordedRequest {
    std::string method;
    std::string path; // without the query
    httplib::Params params; // the query
    httplib::Headers headers;

    // The header's value (case-insensitive name), or "" when absent.
    std::string header(const std::string& name) const;
};

// A real server on an ephemeral loopback port, running on threads of its own from construction to
// destruction. It answers GET (and HEAD) from a route table that a test may change at any time;
// unknown paths get 404. Every request is counted and recorded, whatever the answer.
//
//   TestServer site(Scheme::Https);
//   site.reply("/api/products.json", 200, R"({"products":[]})");
//   site.on("/slow", [](const httplib::Request&, httplib::Response& res) { ... });
//   ... site.url("/api/products.json") ... site.request_count("/api/products.json") ...
class TestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit TestServer(Scheme scheme = Scheme::Http, ServerOptions options = {});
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

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", "https://localhost:PORT" (the certificate's name), "http://[::1]:PORT".
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }

    size_t request_count() const;
    size_t request_count(const std::string& path) const;
    std::vector<RecordedRequest> requests() const;
    void clear_requests();

    // The underlying server, for settings such as timeouts; change them before sending requests.
    httplib::Server& raw() { return *m_server; }

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    Scheme m_scheme;
    ServerOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::optional<ScopedEnv> m_ca_env;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_lock;
    std::map<std::string, Handler> m_routes;
    std::vector<RecordedRequest> m_requests;
};

// Body helpers for handlers.
// A chunked body (no Content-Length) of 'x' blocks that never ends; it stops when the client goes.
void endless_body(httplib::Response& res);
// A body that states Content-Length `declared` but sends only `sent` bytes before closing.
void truncated_body(httplib::Response& res, size_t declared, size_t sent);
// `size` bytes of 'x' with Content-Length, sent in blocks of `block` bytes, pausing `pause` after
// each block (a slow body).
void slow_body(httplib::Response& res, size_t size, size_t block, std::chrono::milliseconds pause);

} // namespace velmora::test
