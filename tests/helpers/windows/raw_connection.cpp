#include "helpers/raw_connection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace velmora::test {

RawConnection::RawConnection(uint16_t port)
{
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    SOCKET socket = started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket != INVALID_SOCKET && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        m_socket = std::intptr_t(socket);
    else if (socket != INVALID_SOCKET)
        ::closesocket(socket);
}

RawConnection::~RawConnection() { close(); }

void RawConnection::close()
{
    if (m_socket != -1)
        ::closesocket(SOCKET(m_socket));
    m_socket = -1;
}

bool RawConnection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        int n = ::send(SOCKET(m_socket), bytes.data(), int(bytes.size()), 0);
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool RawConnection::read_more(std::chrono::milliseconds wait)
{
    WSAPOLLFD entry{SOCKET(m_socket), POLLRDNORM, 0};
    if (WSAPoll(&entry, 1, INT(wait.count())) <= 0)
        return false;
    char buffer[16384];
    int n = ::recv(SOCKET(m_socket), buffer, sizeof buffer, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_received.append(buffer, size_t(n));
    return true;
}

} // namespace velmora::test
