// Names Windows would change or take for a device, unpacked into a folder whose own name ends in
// blanks: on Windows each arrives under the name it can keep, inside the folder as it was named.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
    // The folder is there under its own name, blanks and all.
    std::vector<std::string> top;
    for (auto& item : fs::directory_iterator(dir.path()))
        top.push_back(platform::path_text(item.path().filename()));
    std::sort(top.begin(), top.end());
    // Wine lists nothing inside a folder whose name ends in blanks (and so cannot remove it),
    // though every path through it works: the tree is read after a move to a plain name, made
    // with the path form that takes names literally.
    auto literal = [](const fs::path& path) {
        if constexpr (test::on_windows)
            return fs::path(L"\\\\?\\" + fs::absolute(path).wstring());
        else
            return path;
    };
    fs::rename(literal(target), literal(dir / "plain"));
    ASSERT_TRUE(done.has_value()) << done.error().text;
    EXPECT_EQ(top, (std::vector<std::string>{"names.zip", "spaced  "}));

    std::map<std::string, std::string> files;
    for (auto& item : fs::recursive_directory_iterator(dir / "plain")) {
        if (!item.is_regular_file())
            continue;
        std::string name = "spaced  /" + platform::path_text(fs::relative(item.path(), dir / "plain"));
        std::replace(name.begin(), name.end(), '\\', '/');
        files[name] = test::read_file(item.path()).value_or("<unreadable>");
    }
    EXPECT_EQ(files, expected);
}

} // namespace velmora
