#include "support/lower_case.h"

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "platform/text_case.h"

namespace velmora {

std::string lower_case(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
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
        append_utf8(out, platform::lower_case_code_point(cp));
    }
    return out;
}

} // namespace velmora
