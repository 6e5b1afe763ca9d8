#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::net {

// Sends requests for `host`:`port` to `address` (IPv4 or IPv6 text) instead, while TLS still
// checks the certificate against `host`.
struct ConnectOverride {
    std::string host;
    uint16_t port = 443;
    std::string address;
};

struct ParallelRequest {
    std::string url;
    std::vector<ConnectOverride> overrides; // this request's own, shared with no other
    std::chrono::milliseconds time_limit{6000}; // the whole request: connect, TLS, response, body
    size_t body_limit = 0; // body bytes kept; the rest is still read, and counted
};

struct ParallelResponse {
    // The final response (after redirects) arrived: its status is known.
    bool responded = false;
    // Its whole body arrived as well.
    bool body_complete = false;
    long status = 0;
    std::string body; // at most body_limit bytes
    uint64_t body_size = 0; // bytes of body received in all
    std::chrono::nanoseconds elapsed{}; // from the start of all requests to the end of this one
    std::string error; // libcurl's description when the transfer did not complete
};

// GETs every URL at once on the calling thread (one libcurl multi handle: no thread per request)
// and returns when the last one has ended, the responses in request order. Each request has the
// program's common options (user agent, redirects, TLS with VELMORA_CA_FILE, proxies).
std::vector<ParallelResponse> fetch_parallel(const std::vector<ParallelRequest>& requests);

} // namespace velmora::net
