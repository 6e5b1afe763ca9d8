#include <gtest/gtest.h>

#include "base/ascii_case.h"

namespace velmora {
namespace {

TEST(AsciiCase, FoldsOnlyTheLettersAToZ)
{
    EXPECT_EQ(ascii_lowered("Content-LENGTH: 5 @[`{"), "content-length: 5 @[`{");
    // UTF-8 bytes and letters beyond ASCII are left alone, whatever the locale says.
    EXPECT_EQ(ascii_lowered("ÉCOLE İ"), "École İ");
    EXPECT_EQ(ascii_lower(u'Z'), u'z');
    EXPECT_EQ(ascii_lower(u'Ä'), u'Ä');

    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"SETUP.EXE", "setup.exe", true},
        {"ABCDEF0123", "abcdef0123", true},
        {"É", "é", false},
        {"@", "`", false}, // the neighbours of A-Z differ by the same 32
        {"[", "{", false},
        {"exe", "exe ", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(equals_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_TRUE(equals_ignoring_ascii_case(std::u16string_view(u"VS_Version_Info"), u"vs_version_info"));

    EXPECT_TRUE(starts_with_ignoring_ascii_case("Location: /x", "location:"));
    EXPECT_FALSE(starts_with_ignoring_ascii_case("Loc", "location:"));
}

} // namespace
} // namespace velmora
