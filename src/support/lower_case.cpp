#include "support/lower_case.h"

#include <locale>
#include <stdexcept>

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace velmora {

namespace {

// The C library's Unicode tables, reached through a UTF-8 locale; the program's own locale stays
// "C", whose tables know only ASCII.
const std::ctype<wchar_t>* unicode_ctype()
{
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                static const std::locale locale(name);
                return &std::use_facet<std::ctype<wchar_t>>(locale);
            } catch (const std::runtime_error&) {
            }
        }
        return nullptr;
    }();
    return facet;
}

} // namespace

std::string lower_case(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const std::ctype<wchar_t>* ctype = nullptr;
    while (!text.empty()) {
        unsigned char c = text[0];
        if (c < 0x80) {
            out += ascii_lower(char(c));
            text.remove_prefix(1);
            continue;
        }
        auto [cp, used] = next_code_point(text);
        text.remove_prefix(used);
        if (cp == 0x130) {
            // Capital I with dot above lowers to two code points: i and the combining dot.
            out += "i\xCC\x87";
            continue;
        }
        if (!ctype)
            ctype = unicode_ctype();
        if (ctype)
            cp = char32_t(ctype->tolower(wchar_t(cp)));
        append_utf8(out, cp);
    }
    return out;
}

} // namespace velmora
