#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace velmora::net {

// The head of the final response (after any redirects), delivered before its first body byte.
struct ResponseHead {
    long status = 0;
    std::optional<uint64_t> content_length; // the body's exact length, when the response states it
    // The first byte a 206 answer says it carries, and its last; nothing when its Content-Range is
    // missing or is not "bytes FIRST-LAST/SIZE".
    std::optional<uint64_t> range_start;
    std::optional<uint64_t> range_last;
    std::optional<uint64_t> range_size; // the whole file's size a 206 answer states
    std::optional<uint64_t> unsatisfied_size; // the whole file's size a 416 answer states
    bool accepts_ranges = false; // "Accept-Ranges: bytes"
    std::string etag; // the validators, as sent; empty when absent
    std::string last_modified;
};

enum class Flow { proceed, stop };

// Receives one streaming transfer. The calls of one transfer never overlap; they come from the
// transfer's engine thread.
class TransferReceiver {
public:
    virtual ~TransferReceiver() = default;
    virtual Flow on_head(const ResponseHead& head) = 0;
    virtual Flow on_block(std::span<const char> block) = 0;
    // Called about once a second after the head, also while the server sends nothing.
    virtual Flow on_wait() { return Flow::proceed; }
};

class RunningTransfer;

struct TransferRequest {
    std::string url;
    // Asks for the bytes from this offset ("Range: bytes=N-") when above 0, or when `ranged`.
    uint64_t range_from = 0;
    bool ranged = false;
    // The last byte asked for ("bytes=N-M"), when the range has an end.
    std::optional<uint64_t> range_last;
    // A validator of the bytes held ("If-Range"): a server whose file changed since answers with
    // the whole new file instead of a part of it.
    std::string if_range;
    // One connection of its own (HTTP/1.1), never a stream shared with other transfers: a server
    // that limits each connection then counts this one apart.
    bool own_connection = false;
    // Runs on the thread of this earlier transfer, whose connection it can then take over.
    std::shared_ptr<RunningTransfer> beside;
    // A download may take as long as it needs: only connecting and silence are limited. Time held
    // back by the speed limit is not silence.
    std::chrono::seconds connect_limit{20};
    std::chrono::seconds idle_limit{20};
};

enum class TransferEnd {
    complete, // the whole body arrived
    stopped, // the receiver said stop, or the transfer was stopped
    request_failed, // no response head: invalid URL, name, connection, TLS, silence, redirects
    body_failed, // the body broke off after the head
};

struct TransferOutcome {
    TransferEnd end = TransferEnd::complete;
    std::string error; // libcurl's description when the transfer failed
    ErrorCause cause; // and what kind of failure it was
    // The receiver's exception; transfer() throws it again, an end handler decides.
    std::exception_ptr thrown;
};

// A transfer under way.
class RunningTransfer {
public:
    virtual ~RunningTransfer() = default;
    // Ends the transfer soon, from any thread; it then ends as stopped, unless it ended already.
    virtual void stop() = 0;
};

using TransferEndHandler = std::function<void(const TransferOutcome&)>;

// Starts one GET with the program's common options on the transfer engine and returns at once.
// The receiver's calls, and then `on_end` as the last call, come from an engine thread; both must
// live until `on_end` has returned. Every byte received counts against the speed limit.
std::shared_ptr<RunningTransfer> start_transfer(
    const TransferRequest& request, TransferReceiver& receiver, TransferEndHandler on_end);

// start_transfer, waiting for its end.
TransferOutcome transfer(const TransferRequest& request, TransferReceiver& receiver);

} // namespace velmora::net
