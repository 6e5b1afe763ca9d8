/*
 * Listens on an IPv4 port without ever calling accept, so the kernel completes connections by
 * itself and a client waits for an answer that does not come.
 */
#include "helpers/silent_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace velmora::test {

SilentListener::SilentListener(const std::string& ipv4, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_socket = fd;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr);
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on " + ipv4);
    }
}

SilentListener::~SilentListener() { ::close(int(m_socket)); }

} // namespace velmora::test
