#include "helpers/silent_listener.h"

#include <stdexcept>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace velmora::test {

SilentListener::SilentListener(const std::string& ipv4, int port)
{
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    SOCKET listener = started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(u_short(port));
    ::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr);
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0) {
        if (listener != INVALID_SOCKET)
            ::closesocket(listener);
        throw std::runtime_error("cannot listen on " + ipv4);
    }
    m_socket = std::intptr_t(listener);
}

SilentListener::~SilentListener() { ::closesocket(SOCKET(m_socket)); }

} // namespace velmora::test
