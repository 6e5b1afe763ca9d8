/*
 * Builds executables with known version resources and checks which product version text the reader
 * picks from them. The cases cover both image kinds, the choice between several string tables, and
 * files that give no version at all.
 */
#include <gtest/gtest.h>

#include "platform/pe_fixture.h"
#include "platform/pe_version.h"

namespace velmora {
namespace {

using namespace velmora::test;

TEST(PeVersion, ReadsProductVersionOfBothImageKinds)
{
    TempHome home;
    make_windows_exe(home.root() / "foo64.exe", version_resource("2.5.0-beta"), 64);
    // The surrounding spaces and the Chinese characters must come back unchanged: the reader does
    // not trim the text.
    make_windows_exe(home.root() / "foo32.exe", version_resource(" 1.2 工作室 "), 32);
    EXPECT_EQ(platform::read_pe_product_version(home.root() / "foo64.exe"), "2.5.0-beta");
    EXPECT_EQ(platform::read_pe_product_version(home.root() / "foo32.exe"), " 1.2 工作室 ");
}

TEST(PeVersion, PrefersTheDeclaredTranslation)
{
    TempHome home;
    // The English table comes first, but Translation names 0x804 with 1200, which is table
    // 080404b0, so the second must win. A reader that took the first table would return "english".
    auto two_tables = "1 VERSIONINFO\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n"
                      "    BLOCK \"040904b0\"\n    BEGIN\n      VALUE \"ProductVersion\", \"english\"\n    END\n"
                      "    BLOCK \"080404b0\"\n    BEGIN\n      VALUE \"ProductVersion\", \"chinese\"\n    END\n"
                      "  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x804, 1200\n  END\nEND\n";
    make_windows_exe(home.root() / "two.exe", two_tables);
    EXPECT_EQ(platform::read_pe_product_version(home.root() / "two.exe"), "chinese");

    // An undeclared table is still used when it is the only one holding the text.
    make_windows_exe(home.root() / "odd.exe", version_resource("3.0", "041104b0", "0x409, 1252"));
    EXPECT_EQ(platform::read_pe_product_version(home.root() / "odd.exe"), "3.0");
}

TEST(PeVersion, NoVersionForAnythingElse)
{
    TempHome home;
    make_windows_exe(home.root() / "bare.exe", "");
    // Has a complete version resource, but with FileVersion only, which must not be taken in place
    // of ProductVersion.
    make_windows_exe(home.root() / "other.exe",
        "1 VERSIONINFO\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n"
        "    BLOCK \"040904b0\"\n    BEGIN\n      VALUE \"FileVersion\", \"1\"\n"
        "    END\n  END\nEND\n");
    write_file(home.root() / "text.exe", "MZ but nothing else");
    write_file(home.root() / "empty.exe", "");
    auto full = read_file(home.root() / "other.exe").value_or("");
    // Half of a valid image: it begins like the real one, but offsets in it can point past the end
    // of the data.
    write_file(home.root() / "cut.exe", full.substr(0, full.size() / 2));
    for (auto name : {"bare.exe", "other.exe", "text.exe", "empty.exe", "cut.exe", "missing.exe"})
        EXPECT_EQ(platform::read_pe_product_version(home.root() / name), std::nullopt) << name;
    EXPECT_EQ(platform::read_pe_product_version(home.root()), std::nullopt); // a folder
}

} // namespace
} // namespace velmora
