#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora::net {

// The head of the final response (after any redirects), delivered before its first body byte.
struct ResponseHead {
    long status = 0;
    std::optional<uint64_t> content_length; // the body's exact length, when the response states it
    // The first byte a 206 answer says it carries; nothing when its Content-Range is missing or
    // is not "bytes FIRST-LAST/SIZE".
    std::optional<uint64_t> range_start;
};

enum class Flow { proceed, stop };

// Receives one streaming transfer. All calls come from the thread that runs transfer().
class TransferReceiver {
public:
    virtual ~TransferReceiver() = default;
    virtual Flow on_head(const ResponseHead& head) = 0;
    virtual Flow on_block(std::span<const char> block) = 0;
    // Called about once a second after the head, also while the server sends nothing.
    virtual Flow on_wait() { return Flow::proceed; }
};

struct TransferRequest {
    std::string url;
    // Asks for the bytes from this offset to the end ("Range: bytes=N-") when above 0.
    uint64_t range_from = 0;
    // A download may take as long as it needs: only connecting and silence are limited.
    std::chrono::seconds connect_limit{20};
    std::chrono::seconds idle_limit{20};
};

enum class TransferEnd {
    complete, // the whole body arrived
    stopped, // the receiver said stop
    request_failed, // no response head: invalid URL, name, connection, TLS, silence, redirects
    body_failed, // the body broke off after the head
};

struct TransferOutcome {
    TransferEnd end = TransferEnd::complete;
    std::string error; // libcurl's description when the transfer failed
};

// One GET over one connection with the program's common options, streaming the body to `receiver`.
TransferOutcome transfer(const TransferRequest& request, TransferReceiver& receiver);

} // namespace velmora::net
