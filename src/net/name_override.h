#pragma once

#include <cstdint>
#include <string>

namespace velmora::net {

// Connects `host`:`port` to `address` (IPv4 or IPv6 text) while TLS still verifies `host`.
struct NameOverride {
    std::string host;
    uint16_t port = 443;
    std::string address;
};

} // namespace velmora::net
