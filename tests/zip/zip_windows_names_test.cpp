// Names Windows would change or take for a device, unpacked into a folder whose own name ends in
// blanks: on Windows each arrives under the name it can keep, inside the folder as it was named.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "helpers/test_platform.h"
#include "local/portable_extract.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "zip_test_support.h"

namespace velmora {

TEST(WindowsNames, DeviceNamesAndBlankEndedFoldersArriveWhereTheirPathsSay)
{
    namespace fs = std::filesystem;
    ziptest::TempDir dir;
    ziptest::ZipWriter writer;
    struct Case {
        const char* entry;
        const char* on_windows;
    } cases[] = {
        {"app/CON", "app/CON_"},
        {"app/aux.txt", "app/aux_.txt"},
        {"app/com1.log", "app/com1_.log"},
        {"x/.. /a.txt", "x/_/a.txt"},
        {"app/readme.txt", "app/readme.txt"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& c : cases) {
        writer.add(ziptest::ZipWriter::stored(c.entry, std::string("content of ") + c.entry));
        expected[std::string("spaced  /") + (test::on_windows ? c.on_windows : c.entry)]
            = std::string("content of ") + c.entry;
    }
    writer.write(dir / "names.zip");

    auto target = dir / "spaced  ";
    auto made = platform::create_folders(target);
    ASSERT_TRUE(made.has_value()) << made.error().text;
    auto done = unpack_portable_archive(dir / "names.zip", target);
    ASSERT_TRUE(done.has_value()) << done.error().text;

    std::map<std::string, std::string> files;
    for (auto& item : fs::recursive_directory_iterator(dir.path())) {
        if (item.is_regular_file() && item.path().filename() != "names.zip")
            files[platform::path_text(fs::relative(item.path(), dir.path()))]
                = test::read_file(item.path()).value_or("<unreadable>");
    }
    // path_text gives the platform's separator; compare with "/".
    std::map<std::string, std::string> generic;
    for (auto& [name, content] : files) {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        generic[slashed] = content;
    }
    EXPECT_EQ(generic, expected);
}

} // namespace velmora
