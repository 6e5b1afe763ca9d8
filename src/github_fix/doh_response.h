#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One answer record of a DNS JSON resolver.
struct DohAnswer {
    uint32_t type = 0; // DNS record type; 1 is an A record
    std::string data;
};

// A DNS JSON resolver's document; only "Answer" is read.
struct DohResponse {
    std::vector<DohAnswer> answers;
};

// Nullopt when the text is not JSON, or "Answer", "type" or "data" has the wrong type (a "type"
// that does not fit 32 unsigned bits included). Every other member is ignored.
std::optional<DohResponse> parse_doh_response(std::string_view text);

// The addresses the document names: the "data" of every A record that is an IP address, in order.
std::vector<std::string> doh_addresses(const DohResponse& response);

} // namespace velmora
