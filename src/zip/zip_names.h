#pragma once

#include <string>
#include <string_view>

namespace velmora::zip {

// An entry name as the format defines it: UTF-8 when the entry's language-encoding flag (general
// purpose bit 11) is set, otherwise code page 437. Nothing is guessed from the bytes themselves.
// Invalid UTF-8 under the flag becomes U+FFFD; a NUL byte stays in the text so that callers can
// refuse the name.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

} // namespace velmora::zip
