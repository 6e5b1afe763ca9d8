/*
 * Checks, repairs and decodes UTF-8, and trims ASCII white space. The decoder reads one sequence
 * at the front of the text; the validator and the repairer both walk the bytes through it, so they
 * agree on what is valid.
 */
#include "base/utf8.h"

#include <cstdint>

namespace velmora {

std::pair<char32_t, size_t> next_code_point(std::string_view s)
{
    auto b = [&](size_t i) { return uint8_t(s[i]); };
    uint8_t c = b(0);
    if (c < 0x80)
        return {c, 1};
    size_t len;
    // The smallest code point that needs this length; the check after the loop uses it to refuse
    // overlong forms.
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    // Must precede the loop, which reads len bytes without checking the size.
    if (s.size() < len)
        return {0xFFFD, 1};
    for (size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80 for two bytes, so it is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0xFFFD, 1};
    return {cp, len};
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one (a real U+FFFD
// takes three bytes; the replacement for an invalid byte takes one).
size_t valid_sequence(std::string_view s)
{
    auto [cp, length] = next_code_point(s);
    return cp == 0xFFFD && length == 1 ? 0 : length;
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        size_t n = valid_sequence(bytes);
        if (n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t n = valid_sequence(bytes);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Dropping one byte lets the decoder resume at the next: E4 41 becomes U+FFFD followed
            // by "A".
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

std::string trim(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace velmora
