#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/name_override.h"

namespace velmora::net {

struct RequestOptions {
    // Extra request lines, "Name: value" (e.g. "Accept: application/vnd.github+json", "Range: bytes=10-").
    std::vector<std::string> headers;
    // From connecting to the end of the body; zero means no limit.
    std::chrono::milliseconds total_timeout{20000};
    // get() only: the most body bytes kept in memory; a longer body fails the request.
    size_t max_body = 16 * 1024 * 1024;
};

struct Response {
    long status = 0;
    // The exact body length when the server stated it (Content-Length).
    std::optional<uint64_t> content_length;
    std::string body;
};

// How a streamed request ended when the transfer itself did not fail.
struct StreamEnd {
    long status = 0;
    std::optional<uint64_t> content_length;
    // True when on_block asked to stop; the rest of the body was not read.
    bool stopped = false;
};

// Called once with the final response's status and stated length (after redirects), before the
// first block; for an empty body, once the transfer ends.
using HeadHandler = std::function<void(long status, std::optional<uint64_t> content_length)>;
// Called for each block of the body in order; returning false stops the transfer.
using BlockHandler = std::function<bool(std::string_view block)>;

// The program's HTTP client: every request carries the user agent "Velmora/1.0", follows at most
// 10 redirects (to http and https addresses only) and verifies TLS, trusting VELMORA_CA_FILE
// beside the system's CAs. Name overrides connect a host to a chosen address while TLS still
// verifies the host's name. Requests made through one client reuse its connections.
//
// Error texts are libcurl's own descriptions, without a prefix: callers add theirs. A client is
// used by one thread at a time.
class HttpClient {
public:
    explicit HttpClient(std::vector<NameOverride> overrides = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // GET with the whole body in memory. Any status is a response, not an error.
    Result<Response> get(const std::string& url, const RequestOptions& options = {});

    // GET with the body handed over block by block.
    Result<StreamEnd> get_stream(const std::string& url, const RequestOptions& options, const HeadHandler& on_head,
        const BlockHandler& on_block);

private:
    std::vector<NameOverride> m_overrides;
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace velmora::net
