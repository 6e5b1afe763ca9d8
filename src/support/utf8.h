#pragma once

#include <string>
#include <string_view>

namespace velmora {

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// White space trimmed at both ends (ASCII and the common Unicode spaces are not distinguished:
// only ASCII white space is trimmed).
std::string trim(std::string_view text);

} // namespace velmora
