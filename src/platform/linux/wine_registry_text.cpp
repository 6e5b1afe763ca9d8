/*
 * Turns the two spellings of text in registry files, backslash escapes and hex byte lists, into
 * UTF-8. Both decoders feed UTF-16 units to a Utf8Builder, which joins surrogate pairs and decides
 * what becomes of NULs, so a value reads the same in either form. The builder holds units back, so
 * its finish call must follow the last unit. For a value, the type prefix picks the decoder, and a
 * quoted text is first cut at its closing quote.
 */
#include "platform/linux/wine_registry_text.h"

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace velmora::platform::wine {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Valid only for a character that is_hex accepts: digits sort below letters in ASCII, so one
// comparison tells them apart.
unsigned hex_value(char c) { return c <= '9' ? unsigned(c - '0') : unsigned(ascii_lower(c) - 'a' + 10); }

// UTF-16 code units in, UTF-8 out, with no buffer of units between: a surrogate waits for its
// partner, and NULs wait for a later unit, since a value's trailing NULs are dropped.
class Utf8Builder {
public:
    enum class TrailingNuls { keep, drop };
    Utf8Builder(std::string& out, char nul_as, TrailingNuls trailing)
        : m_out(out), m_nul_as(nul_as), m_keep_trailing(trailing == TrailingNuls::keep)
    {
    }

    // Between calls at most one of m_high and m_nuls is set: a NUL first flushes a waiting
    // surrogate, and any other unit first writes out the waiting NULs.
    void unit(char16_t u)
    {
        if (m_high) {
            char16_t high = m_high;
            m_high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                append_utf8(m_out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00));
                return;
            }
            append_utf8(m_out, high); // a lone surrogate becomes U+FFFD
        }
        if (u == 0) {
            ++m_nuls;
            return;
        }
        m_out.append(m_nuls, m_nul_as);
        m_nuls = 0;
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else if (u < 0x80)
            m_out += char(u);
        else
            append_utf8(m_out, u);
    }

    // Splits what UTF-16 cannot hold in one unit: U+1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00, and unit() joins them again.
    void code_point(char32_t cp)
    {
        if (cp < 0x10000) {
            unit(char16_t(cp));
        } else {
            unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }

    void finish()
    {
        if (m_high)
            append_utf8(m_out, m_high);
        m_high = 0;
        if (m_keep_trailing)
            m_out.append(m_nuls, m_nul_as);
        m_nuls = 0;
    }

private:
    std::string& m_out;
    char m_nul_as;
    bool m_keep_trailing;
    size_t m_nuls = 0;
    char16_t m_high = 0;
};

void decode_escaped(std::string_view text, Utf8Builder& out)
{
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A backslash that ends the text has nothing to escape and is kept as itself.
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            char16_t simple = 0;
            switch (e) {
            case 'a':
                simple = u'\a';
                break;
            case 'b':
                simple = u'\b';
                break;
            case 'e':
                simple = 0x1B;
                break;
            case 'f':
                simple = u'\f';
                break;
            case 'n':
                simple = u'\n';
                break;
            case 'r':
                simple = u'\r';
                break;
            case 't':
                simple = u'\t';
                break;
            case 'v':
                simple = u'\v';
                break;
            case 'x': {
                ++i;
                if (i >= text.size() || !is_hex(text[i])) {
                    // Without a hex digit the x stands for itself; i is already on the character
                    // to read next.
                    out.unit(u'x');
                    continue;
                }
                unsigned value = 0;
                // Stops after four digits or at the first other character, so "\x41g" gives 0x41
                // and then g, and the value always fits one unit.
                for (int n = 0; n < 4 && i < text.size() && is_hex(text[i]); ++n)
                    value = value * 16 + hex_value(text[i++]);
                out.unit(char16_t(value));
                continue;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = 0;
                    // Here i is still on the first digit. "\0" is decoded by this branch, which
                    // leaves a zero in `simple` free to mean that no named escape matched.
                    for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                        value = value * 8 + unsigned(text[i++] - '0');
                    out.unit(char16_t(value));
                    continue;
                }
                c = e; // "\\", "\"", "\]" and any other escaped character
                break;
            }
            if (simple) {
                out.unit(simple);
                ++i;
                continue;
            }
        }
        if (static_cast<unsigned char>(c) < 0x80) {
            out.unit(char16_t(c));
            ++i;
            continue;
        }
        // An escaped character above ASCII also arrives here, with i past the backslash and on its
        // first byte, so the whole sequence is decoded.
        auto [cp, used] = next_code_point(text.substr(i));
        i += used;
        out.code_point(cp);
    }
    out.finish();
}

// "aa,bb,…" bytes, as little-endian UTF-16; false on anything but hex pairs and separators.
bool decode_hex_units(std::string_view data, Utf8Builder& out)
{
    int pending = -1; // the low byte of a unit whose high byte has not come yet
    for (size_t i = 0; i < data.size();) {
        char c = data[i];
        // The backslash and line breaks are skipped because long data is continued that way over
        // several lines.
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (i + 1 >= data.size() || !is_hex(c) || !is_hex(data[i + 1]))
            return false;
        int byte = int(hex_value(c) * 16 + hex_value(data[i + 1]));
        i += 2;
        if (pending < 0) {
            pending = byte;
        } else {
            // The low byte comes first: "ac,20" leaves 0xAC pending, then 0x20 completes 0x20AC.
            out.unit(char16_t(pending | (byte << 8)));
            pending = -1;
        }
    }
    out.finish(); // an odd last byte is not a whole unit
    return true;
}

} // namespace

size_t escaped_length(std::string_view text, char end)
{
    // An escape takes the one character after its backslash (hex and octal digits are never `end`),
    // so `end` is escaped exactly when an odd run of backslashes stands right before it.
    for (size_t from = 0;;) {
        size_t at = text.find(end, from);
        if (at == std::string_view::npos)
            return at;
        // In a\"b" the first quote follows one backslash and is passed over, so the result is 4;
        // in a\\" the run is two, an escaped backslash, and the quote at 3 ends the text.
        size_t run = 0;
        while (run < at && text[at - 1 - run] == '\\')
            ++run;
        if (run % 2 == 0)
            return at;
        from = at + 1;
    }
}

std::string unescaped(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    Utf8Builder builder(out, '\0', Utf8Builder::TrailingNuls::keep);
    decode_escaped(escaped, builder);
    return out;
}

std::string string_value_text(std::string_view data)
{
    // A bare quoted text has no prefix and counts as type 1.
    unsigned type = 1;
    bool hex_form = false;
    if (data.starts_with("str(") || data.starts_with("hex(")) {
        hex_form = data[0] == 'h';
        size_t close = data.find("):");
        if (close == std::string_view::npos)
            return {};
        type = 0;
        for (char c : data.substr(4, close - 4)) {
            if (!is_hex(c))
                return {};
            type = type * 16 + hex_value(c);
            // Checked after each digit, so a long number cannot wrap round to an accepted type.
            if (type > 0xFFFF)
                return {};
        }
        data.remove_prefix(close + 2);
    } else if (!data.starts_with('"')) {
        return {}; // dword:, hex: (binary) and the like
    }
    if (type != 1 && type != 2 && type != 7)
        return {};

    std::string out;
    // Type 7 puts a NUL after each item: the units a, 0, b, 0, 0 become "a", a line feed and "b",
    // the last two NULs being dropped.
    Utf8Builder builder(out, type == 7 ? '\n' : '\0', Utf8Builder::TrailingNuls::drop);
    if (hex_form) {
        // A failure midway leaves decoded text in `out`, so an empty string is returned instead of
        // a partial value.
        if (!decode_hex_units(data, builder))
            return {};
        return out;
    }
    // Needed for the str(N): form, where what follows the prefix has not been looked at yet.
    if (!data.starts_with('"'))
        return {};
    data.remove_prefix(1);
    // A quoted text never goes on over a second line.
    data = data.substr(0, data.find('\n'));
    size_t length = escaped_length(data, '"');
    if (length == std::string_view::npos)
        return {};
    out.reserve(length);
    decode_escaped(data.substr(0, length), builder);
    return out;
}

} // namespace velmora::platform::wine
