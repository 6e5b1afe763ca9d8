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
        std::string name;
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
        // Windows drops a name's trailing dots: nothing would be left of this one.
        {"...", test::on_windows ? "_" : "..."},
    };
    for (const auto& c : cases) {
        auto path = safe_relative_path(c.name);
        if (c.path) {
            ASSERT_TRUE(path.has_value()) << c.name;
            EXPECT_EQ(path->generic_string(), *c.path) << c.name;
        } else {
            EXPECT_FALSE(path.has_value()) << c.name;
        }
    }
}

// Under Windows' rules a component keeps the name Windows would give it, as a download's name does;
// elsewhere it stays as it is.
TEST(ZipSafePath, WindowsRulesCleanDeviceNamesAndTrailingBlanks)
{
    struct Case {
        const char* name;
        std::optional<std::string> windows;
        std::optional<std::string> elsewhere;
    } cases[] = {
        {"app/CON", "app/CON_", "app/CON"},
        {"app/aux", "app/aux_", "app/aux"},
        {"app/aux.txt", "app/aux_.txt", "app/aux.txt"},
        {"app/Com1.tar.gz", "app/Com1_.tar.gz", "app/Com1.tar.gz"},
        {"nul/lpt9 .log", "nul_/lpt9_ .log", "nul/lpt9 .log"},
        {"app/console.exe", "app/console.exe", "app/console.exe"},
        {"x/.. /a.txt", "x/_/a.txt", "x/.. /a.txt"},
        {"spaced  /a.txt", "spaced/a.txt", "spaced  /a.txt"},
        {"app/readme. .", "app/readme", "app/readme. ."},
        {"app/a*b?<c>|\"d.txt", "app/a_b__c___d.txt", "app/a*b?<c>|\"d.txt"},
        {"app/C:b", std::nullopt, test::on_windows ? std::nullopt : std::optional<std::string>("app/C:b")},
        {"../CON", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        for (bool windows : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (windows ? " (Windows)" : ""));
            auto path = safe_relative_path(c.name, windows);
            const auto& expected = windows ? c.windows : c.elsewhere;
            ASSERT_EQ(path.has_value(), expected.has_value());
            if (path) {
                EXPECT_EQ(path->generic_string(), *expected);
            }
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
