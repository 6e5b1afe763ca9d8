#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::zip {

// What decides how an entry's name bytes are read.
struct EntryNameFacts {
    std::string_view raw;
    bool utf8_flag = false; // general purpose bit 11
    uint8_t made_by_host = 0; // the upper byte of "version made by"
    std::optional<std::string_view> unicode_path; // a 0x7075 field that matches `raw`
};

// An entry name as the tools that write archives mean it, in this order: UTF-8 under the entry's
// language-encoding flag; the Info-ZIP Unicode Path field; the bytes as UTF-8 when they are valid
// UTF-8 beyond ASCII and the archive was made on Unix (3) or macOS (19), whose tools store their
// UTF-8 names without the flag; else code page 437, which MS-DOS and Windows (0) names keep.
// Invalid UTF-8 under the flag or in the field becomes U+FFFD; a NUL byte stays in the text so that
// callers can refuse the name.
std::string decode_entry_name(const EntryNameFacts& facts);

} // namespace velmora::zip
