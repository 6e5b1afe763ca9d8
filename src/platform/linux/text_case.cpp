#include "platform/text_case.h"

#include <locale>
#include <stdexcept>

namespace velmora::platform {

namespace {

// Reached through a UTF-8 locale of its own; the program's locale stays "C", whose tables know only
// ASCII.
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

char32_t lower_case_code_point(char32_t code_point)
{
    auto* ctype = unicode_ctype();
    return ctype ? char32_t(ctype->tolower(wchar_t(code_point))) : code_point;
}

} // namespace velmora::platform
