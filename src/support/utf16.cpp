/*
 * Converts between UTF-16, UTF-8 and single code points, replacing malformed input with U+FFFD
 * instead of failing. The UTF-16 direction joins surrogate pairs and hands each code point to the
 * UTF-8 encoder, which does the replacing. The UTF-8 direction decodes one code point from the
 * front of a view and returns its length, so a caller can step through a text.
 */
#include "support/utf16.h"

#include <cstdint>

namespace velmora {

void append_utf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string utf16_to_utf8(std::u16string_view units)
{
    std::string out;
    // Only a starting size: a unit can need up to three bytes, and the string then grows.
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            append_utf8(out, unit); // a lone surrogate turns into U+FFFD there
        }
    }
    return out;
}

std::pair<char32_t, size_t> next_code_point(std::string_view s)
{
    auto b = [&](size_t i) { return uint8_t(s[i]); };
    // The view must not be empty, since the first byte is read without a check. Each malformed
    // case reports length 1, so the caller moves on and tries again at the very next byte.
    uint8_t c = b(0);
    if (c < 0x80)
        return {c, 1};
    size_t len;
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        // A continuation byte with no lead before it, or a lead of F8 and above.
        return {0xFFFD, 1};
    }
    if (s.size() < len)
        return {0xFFFD, 1};
    for (size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0xFFFD, 1};
    return {cp, len};
}

} // namespace velmora
