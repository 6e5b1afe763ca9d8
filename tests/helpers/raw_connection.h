#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::test {

// A TCP connection to 127.0.0.1 that sends exactly the bytes it is given: requests no HTTP client
// library would make.
class RawConnection {
public:
    explicit RawConnection(uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_socket != -1; }
    bool send(std::string_view bytes);
    // Reads until `text` has arrived, the peer has closed or `limit` has passed; returns all read.
    const std::string& read_until(std::string_view text, std::chrono::seconds limit);
    // Reads until the peer closes, at most `limit`.
    const std::string& read_to_end(std::chrono::seconds limit);
    bool peer_closed() const { return m_closed; }
    void close();

private:
    bool read_more(std::chrono::milliseconds wait);

    std::intptr_t m_socket = -1;
    std::string m_received;
    bool m_closed = false;
};

// One request on its own connection, and the whole answer (the server closes after it).
std::string http_exchange(
    uint16_t port, std::string_view request, std::chrono::seconds limit = std::chrono::seconds(30));

// The status of an answer's first line; 0 when there is none.
int http_status(std::string_view response);

// The body after the head of an answer.
std::string http_body(std::string_view response);

} // namespace velmora::test
