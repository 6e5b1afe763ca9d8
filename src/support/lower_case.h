#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Unicode lower case of UTF-8 text (each code point mapped on its own; invalid bytes become U+FFFD).
std::string lower_case(std::string_view utf8);

} // namespace velmora
