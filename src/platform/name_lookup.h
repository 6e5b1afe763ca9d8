#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The addresses the system's resolver gives for (`host`, `port`), IPv4 and IPv6 alike, in the
// resolver's order, in standard text form; empty when the lookup fails. Blocks while it runs.
std::vector<std::string> lookup_host_addresses(const std::string& host, uint16_t port);

// True when `text` is exactly one IPv4 address (dotted quad) or IPv6 address: nothing before or
// after it, no zone suffix.
bool is_ip_address(std::string_view text);

} // namespace velmora::platform
