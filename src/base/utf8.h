#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace velmora {

bool is_valid_utf8(std::string_view bytes);

// Decodes the UTF-8 sequence at the start of `bytes` (not empty): the code point and how many
// bytes it took; an invalid sequence gives U+FFFD for one byte.
std::pair<char32_t, size_t> next_code_point(std::string_view bytes);

// Invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// White space trimmed at both ends (ASCII and the common Unicode spaces are not distinguished:
// only ASCII white space is trimmed).
std::string trim(std::string_view text);

} // namespace velmora
