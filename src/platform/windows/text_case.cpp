#include "platform/text_case.h"

#include <windows.h>

namespace velmora::platform {

// The C run-time's locales know only ASCII on mingw: the system maps the code point instead.
char32_t lower_case_code_point(char32_t code_point)
{
    wchar_t in[2];
    int in_length = 1;
    if (code_point >= 0x10000) {
        in[0] = wchar_t(0xD800 + ((code_point - 0x10000) >> 10));
        in[1] = wchar_t(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        in_length = 2;
    } else {
        in[0] = wchar_t(code_point);
    }
    wchar_t out[2];
    int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, in_length, out, 2, nullptr, nullptr, 0);
    if (length == 1)
        return out[0];
    if (length == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
        return 0x10000 + ((char32_t(out[0]) - 0xD800) << 10) + (char32_t(out[1]) - 0xDC00);
    return code_point;
}

} // namespace velmora::platform
