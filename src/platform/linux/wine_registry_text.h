#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text forms inside Wine's registry files ("WINE REGISTRY Version 2"): escaped names and the
// data of string values. Everything here reads views into the file's bytes and allocates only the
// text it returns.
namespace velmora::platform::wine {

// The length of the escaped text at the start of `text`: the index of the first `end` that no
// backslash escapes, or npos when there is none.
size_t escaped_length(std::string_view text, char end);

// Escaped text (without its closing quote or bracket) as UTF-8, decoded as Wine's own reader does:
// C escapes, \x with up to four hex digits, octal with up to three digits; an unknown escape stands
// for the character itself. Bytes above ASCII (hand-edited files) are read as UTF-8.
std::string unescaped(std::string_view escaped);

// A value's data as written after "=" (continuation lines included) as UTF-8 text: REG_SZ,
// REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (items separated by line feeds), quoted or as
// hex(N) bytes of UTF-16 LE; trailing NULs removed, invalid UTF-16 replaced. Empty for any other
// type and for data that cannot be read.
std::string string_value_text(std::string_view data);

} // namespace velmora::platform::wine
