#include "platform/loopback_socket.h"

#include <mutex>
#include <utility>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

void start_winsock()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET native(intptr_t socket) { return static_cast<SOCKET>(socket); }

bool wait_for(intptr_t socket, short events, std::chrono::milliseconds timeout)
{
    WSAPOLLFD entry{native(socket), events, 0};
    return WSAPoll(&entry, 1, INT(timeout.count())) > 0;
}

void set_non_blocking(SOCKET socket)
{
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}

} // namespace

LoopbackConnection::~LoopbackConnection()
{
    if (valid())
        closesocket(native(m_socket));
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : m_socket(std::exchange(other.m_socket, invalid))
{
}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept
{
    if (this != &other) {
        if (valid())
            closesocket(native(m_socket));
        m_socket = std::exchange(other.m_socket, invalid);
    }
    return *this;
}

ReadResult LoopbackConnection::read_some(char* buffer, size_t size, std::chrono::milliseconds timeout)
{
    if (!wait_for(m_socket, POLLRDNORM, timeout))
        return {ReadStatus::timed_out, 0};
    int n = recv(native(m_socket), buffer, int(size), 0);
    if (n > 0)
        return {ReadStatus::data, size_t(n)};
    if (n == 0)
        return {ReadStatus::closed, 0};
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK)
        return {ReadStatus::timed_out, 0};
    return {error == WSAECONNRESET || error == WSAECONNABORTED ? ReadStatus::closed : ReadStatus::failed, 0};
}

bool LoopbackConnection::write_all(std::string_view bytes, std::chrono::milliseconds timeout)
{
    while (!bytes.empty()) {
        if (!wait_for(m_socket, POLLWRNORM, timeout))
            return false;
        int n = send(native(m_socket), bytes.data(), int(bytes.size() > (1 << 20) ? (1 << 20) : bytes.size()), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

void LoopbackConnection::finish() { shutdown(native(m_socket), SD_SEND); }

LoopbackListener::~LoopbackListener()
{
    if (m_socket != invalid)
        closesocket(native(m_socket));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : m_socket(std::exchange(other.m_socket, invalid)), m_port(other.m_port)
{
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept
{
    if (this != &other) {
        if (m_socket != invalid)
            closesocket(native(m_socket));
        m_socket = std::exchange(other.m_socket, invalid);
        m_port = other.m_port;
    }
    return *this;
}

Result<LoopbackListener> LoopbackListener::listen(uint16_t port, bool* in_use)
{
    start_winsock();
    if (in_use)
        *in_use = false;
    SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return fail(windows_error_text(WSAGetLastError()));
    LoopbackListener listener;
    listener.m_socket = intptr_t(socket);
    // Without it another program could bind the same port over ours (SO_REUSEADDR's meaning here).
    BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = WSAGetLastError();
        if (in_use)
            *in_use = error == WSAEADDRINUSE || error == WSAEACCES;
        return fail(windows_error_text(error));
    }
    if (::listen(socket, 64) != 0)
        return fail(windows_error_text(WSAGetLastError()));
    int length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail(windows_error_text(WSAGetLastError()));
    set_non_blocking(socket);
    listener.m_port = ntohs(address.sin_port);
    return listener;
}

LoopbackConnection LoopbackListener::accept(std::chrono::milliseconds timeout)
{
    if (!wait_for(m_socket, POLLRDNORM, timeout))
        return LoopbackConnection();
    SOCKET socket = ::accept(native(m_socket), nullptr, nullptr);
    if (socket == INVALID_SOCKET)
        return LoopbackConnection();
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    set_non_blocking(socket);
    BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return LoopbackConnection(intptr_t(socket));
}

} // namespace velmora::platform
