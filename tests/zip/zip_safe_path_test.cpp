/*
 * Checks how archive entry names become relative paths: separators are unified, "." and empty
 * parts dropped and ".." resolved, while names that are absolute, climb out of the root or hold a
 * zero byte are refused. A second test covers recognising folder names by their last character.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helpers/test_platform.h"
#include "zip/zip_safe_path.h"

namespace velmora::zip {

TEST(ZipSafePath, KeepsNamesInsideAndRefusesTheRest)
{
    using namespace std::string_literals;
    struct Case {
        // A std::string with the s suffix keeps the zero byte inside "evil\0.exe"; a plain literal
        // would be cut to "evil" and accepted.
        std::string name;
        // nullopt means refused, whereas an empty path is a valid result: "a/.." goes down one
        // level and back up to the root itself.
        std::optional<std::string> path;
    } cases[] = {
        {"app/bin/tool.exe", "app/bin/tool.exe"},
        {"app\\bin\\tool.exe", "app/bin/tool.exe"},
        {"./app/./tool.exe", "app/tool.exe"},
        {"app//tool.exe", "app/tool.exe"},
        {"app/../tool.exe", "tool.exe"},
        {"app/sub/../../tool.exe", "tool.exe"},
        {"app/", "app"},
        {"app\\", "app"},
        {"a/..", ""},
        {"../evil.exe", std::nullopt},
        {"app/../../evil.exe", std::nullopt},
        {"..\\evil.exe", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\windows\\evil.exe", std::nullopt},
        {"\\\\server\\share\\evil.exe", std::nullopt},
        {"C:\\evil.exe", std::nullopt},
        {"c:evil.exe", std::nullopt},
        {"evil\0.exe"s, std::nullopt},
        {"", std::nullopt},
        // A colon is a name's own character on Linux; on Windows it would reach another drive's
        // folder or a file's stream.
        {"app/C:b", test::on_windows ? std::nullopt : std::optional<std::string>("app/C:b")},
        {"app/notes.txt:hidden", test::on_windows ? std::nullopt : std::optional<std::string>("app/notes.txt:hidden")},
        {"...", "..."},
    };
    for (const auto& c : cases) {
        auto path = safe_relative_path(c.name);
        if (c.path) {
            ASSERT_TRUE(path.has_value()) << c.name;
            // generic_string writes forward slashes on every platform, so one expected text serves
            // both Windows and Linux.
            EXPECT_EQ(path->generic_string(), *c.path) << c.name;
        } else {
            EXPECT_FALSE(path.has_value()) << c.name;
        }
    }
}

TEST(ZipSafePath, FolderNamesEndWithEitherSeparator)
{
    EXPECT_TRUE(is_folder_name("app/"));
    EXPECT_TRUE(is_folder_name("app\\"));
    EXPECT_FALSE(is_folder_name("app"));
    // An empty name has no last character to look at and must simply give false.
    EXPECT_FALSE(is_folder_name(""));
}

} // namespace velmora::zip
