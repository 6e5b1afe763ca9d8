#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "platform/files.h"

namespace velmora::platform {

namespace {

// Waits for `events` on the socket; false on a timeout or an error.
bool wait_for(int socket, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{socket, events, 0};
    for (;;) {
        int rc = ::poll(&entry, 1, int(timeout.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0;
    }
}

} // namespace

LoopbackConnection::~LoopbackConnection()
{
    if (valid())
        ::close(int(m_socket));
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : m_socket(std::exchange(other.m_socket, invalid))
{
}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept
{
    if (this != &other) {
        if (valid())
            ::close(int(m_socket));
        m_socket = std::exchange(other.m_socket, invalid);
    }
    return *this;
}

ReadResult LoopbackConnection::read_some(char* buffer, size_t size, std::chrono::milliseconds timeout)
{
    if (!wait_for(int(m_socket), POLLIN, timeout))
        return {ReadStatus::timed_out, 0};
    for (;;) {
        ssize_t n = ::recv(int(m_socket), buffer, size, 0);
        if (n > 0)
            return {ReadStatus::data, size_t(n)};
        if (n == 0)
            return {ReadStatus::closed, 0};
        if (errno == EINTR)
            continue;
        return {errno == ECONNRESET ? ReadStatus::closed : ReadStatus::failed, 0};
    }
}

bool LoopbackConnection::write_all(std::string_view bytes, std::chrono::milliseconds timeout)
{
    while (!bytes.empty()) {
        if (!wait_for(int(m_socket), POLLOUT, timeout))
            return false;
        ssize_t n = ::send(int(m_socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

void LoopbackConnection::finish() { ::shutdown(int(m_socket), SHUT_WR); }

LoopbackListener::~LoopbackListener()
{
    if (m_socket != invalid)
        ::close(int(m_socket));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : m_socket(std::exchange(other.m_socket, invalid)), m_port(other.m_port)
{
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept
{
    if (this != &other) {
        if (m_socket != invalid)
            ::close(int(m_socket));
        m_socket = std::exchange(other.m_socket, invalid);
        m_port = other.m_port;
    }
    return *this;
}

Result<LoopbackListener> LoopbackListener::listen(uint16_t port, bool* in_use)
{
    if (in_use)
        *in_use = false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(system_error_text(errno));
    LoopbackListener listener;
    listener.m_socket = fd;
    // The remembered port is bound again while the last run's connections linger in TIME_WAIT;
    // on Linux this never lets two listeners share a port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (in_use)
            *in_use = errno == EADDRINUSE;
        return fail(system_error_text(errno));
    }
    if (::listen(fd, 64) != 0)
        return fail(system_error_text(errno));
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail(system_error_text(errno));
    listener.m_port = ntohs(address.sin_port);
    return listener;
}

LoopbackConnection LoopbackListener::accept(std::chrono::milliseconds timeout)
{
    if (!wait_for(int(m_socket), POLLIN, timeout))
        return LoopbackConnection();
    int fd = ::accept4(int(m_socket), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return LoopbackConnection();
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return LoopbackConnection(fd);
}

} // namespace velmora::platform
