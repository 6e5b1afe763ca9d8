#include "helpers/raw_connection.h"

#include <charconv>

namespace velmora::test {

const std::string& RawConnection::read_until(std::string_view text, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_received.find(text) == std::string::npos && !m_closed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_more(left))
            break;
    }
    return m_received;
}

const std::string& RawConnection::read_to_end(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_closed) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_more(left))
            break;
    }
    return m_received;
}

std::string http_exchange(uint16_t port, std::string_view request, std::chrono::seconds limit)
{
    RawConnection connection(port);
    if (!connection.connected())
        return {};
    connection.send(request);
    return connection.read_to_end(limit);
}

int http_status(std::string_view response)
{
    if (!response.starts_with("HTTP/1.1 ") || response.size() < 12)
        return 0;
    int status = 0;
    std::from_chars(response.data() + 9, response.data() + 12, status);
    return status;
}

std::string http_body(std::string_view response)
{
    size_t end = response.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(response.substr(end + 4));
}

} // namespace velmora::test
