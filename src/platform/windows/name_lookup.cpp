#include "platform/name_lookup.h"

#include <mutex>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace velmora::platform {

namespace {

// Winsock must be started once per process before its first use; it stays up until the end.
void start_winsock()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        (void)WSAStartup(MAKEWORD(2, 2), &data);
    });
}

} // namespace

std::vector<std::string> lookup_host_addresses(const std::string& host, uint16_t port)
{
    start_winsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return {};
    std::vector<std::string> out;
    char text[INET6_ADDRSTRLEN] = {};
    for (addrinfo* at = list; at; at = at->ai_next) {
        const void* address = nullptr;
        if (at->ai_family == AF_INET)
            address = &reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr;
        else if (at->ai_family == AF_INET6)
            address = &reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr;
        if (address && inet_ntop(at->ai_family, address, text, sizeof text))
            out.emplace_back(text);
    }
    freeaddrinfo(list);
    return out;
}

bool is_ip_address(std::string_view text)
{
    start_winsock();
    // inet_pton reads up to the first NUL: a NUL inside would hide whatever follows it.
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::string copy(text);
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, copy.c_str(), buffer) == 1 || inet_pton(AF_INET6, copy.c_str(), buffer) == 1;
}

} // namespace velmora::platform
