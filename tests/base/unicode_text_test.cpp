/*
 * Checks lower-casing and UTF-16 conversion against exact UTF-8 bytes, with U+FFFD expected for
 * malformed input.
 */
#include <gtest/gtest.h>

#include "base/utf16.h"
#include "support/lower_case.h"

namespace velmora {
namespace {

TEST(LowerCase, MapsBeyondAscii)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Foo Editor 2", "foo editor 2"},
        {"ÄÖÜ ÉCOLE", "äöü école"},
        {"ΣΟΦΙΑ Редактор", "σοφια редактор"},
        {"Ｆｏｏ", "ｆｏｏ"},
        {"Liros工作室", "liros工作室"},
        {"İstanbul", "i\xCC\x87stanbul"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (auto& c : cases)
        EXPECT_EQ(lower_case(c.in), c.out) << c.in;
}

TEST(Utf16, ConvertsPairsAndReplacesLoneSurrogates)
{
    EXPECT_EQ(utf16_to_utf8(u"Foo 工作室"), "Foo 工作室");
    EXPECT_EQ(utf16_to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // Built unit by unit, as a string literal cannot spell a lone surrogate.
    std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    // The literal is split because a "b" right after \xBD would be read as another hex digit.
    EXPECT_EQ(utf16_to_utf8(lone),
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD");
}

} // namespace
} // namespace velmora
