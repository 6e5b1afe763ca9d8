#pragma once

#include <string>
#include <string_view>

namespace velmora {

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// Appends one code point as UTF-8 (a surrogate or an out-of-range value is written as U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

} // namespace velmora
