#pragma once

#include <cstdint>
#include <string>

namespace velmora::test {

// A TCP port that takes connections (the kernel's backlog) and never says a word.
class SilentListener {
public:
    SilentListener(const std::string& ipv4, int port);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    std::intptr_t m_socket = -1; // a descriptor, or a Windows SOCKET
};

} // namespace velmora::test
