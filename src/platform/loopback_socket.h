#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/result.h"

// TCP on the loopback interface alone: a listener on 127.0.0.1 and the connections it accepts.
namespace velmora::platform {

enum class ReadStatus { data, closed, timed_out, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    size_t count = 0; // bytes read, with ReadStatus::data
};

class LoopbackConnection {
public:
    LoopbackConnection() = default;
    explicit LoopbackConnection(intptr_t socket) : m_socket(socket) { }
    ~LoopbackConnection();
    LoopbackConnection(LoopbackConnection&& other) noexcept;
    LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;

    bool valid() const { return m_socket != invalid; }

    // Waits at most `timeout` for bytes, then reads what is there (at most `size`).
    ReadResult read_some(char* buffer, size_t size, std::chrono::milliseconds timeout);

    // Writes every byte, each wait for room bounded by `timeout`; false when the peer is gone or
    // does not read.
    bool write_all(std::string_view bytes, std::chrono::milliseconds timeout);

    // Ends our side of the stream after the last write, so the peer reads the whole answer.
    void finish();

private:
    static constexpr intptr_t invalid = -1;
    intptr_t m_socket = invalid;
};

class LoopbackListener {
public:
    // Listens on 127.0.0.1:`port`; port 0 lets the system choose. The error is the system's
    // description (a port in use among them); `in_use` tells that case apart.
    static Result<LoopbackListener> listen(uint16_t port, bool* in_use = nullptr);

    LoopbackListener() = default;
    ~LoopbackListener();
    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;

    uint16_t port() const { return m_port; }

    // The next connection; waits at most `timeout` (an invalid connection then).
    LoopbackConnection accept(std::chrono::milliseconds timeout);

private:
    static constexpr intptr_t invalid = -1;
    intptr_t m_socket = invalid;
    uint16_t m_port = 0;
};

} // namespace velmora::platform
