#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::net {

// "bytes FIRST-LAST/SIZE" of a 206 answer; SIZE may be "*" (unknown).
struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0; // inclusive
    std::optional<uint64_t> size;
};

// Nothing for any other form, the "bytes */SIZE" of an unsatisfied range included: bytes from a
// server are read strictly, since a misread range would put them at the wrong place.
std::optional<ContentRange> parse_content_range(std::string_view value);

// The SIZE of "bytes */SIZE", the Content-Range of a 416 answer: the whole file's length.
std::optional<uint64_t> parse_unsatisfied_range(std::string_view value);

// True when an Accept-Ranges value names the "bytes" unit.
bool accepts_byte_ranges(std::string_view value);

} // namespace velmora::net
