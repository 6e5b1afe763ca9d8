#include "helpers/raw_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::test {

RawConnection::RawConnection(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        m_socket = fd;
    else if (fd >= 0)
        ::close(fd);
}

RawConnection::~RawConnection() { close(); }

void RawConnection::close()
{
    if (m_socket != -1)
        ::close(int(m_socket));
    m_socket = -1;
}

bool RawConnection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(int(m_socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool RawConnection::read_more(std::chrono::milliseconds wait)
{
    pollfd entry{int(m_socket), POLLIN, 0};
    if (::poll(&entry, 1, int(wait.count())) <= 0)
        return false;
    char buffer[16384];
    ssize_t n = ::recv(int(m_socket), buffer, sizeof buffer, 0);
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_received.append(buffer, size_t(n));
    return true;
}

} // namespace velmora::test
