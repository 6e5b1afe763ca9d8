/*
 * Puts each kind of file system object in a temporary folder and reads it through the two file
 * readers. One gives the bytes or nothing, the other the bytes or an error text, and takes the
 * size limit as an argument. Special files matter most here, as a careless read of them would hang
 * or never end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/texts.h"
#include "helpers/test_files.h"
#include "platform/files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Every kind of thing that can stand where the program expects one of its files (a data file, the
// hosts file, a registry file): only a regular file, reached through links or not, is read.
TEST(FileReading, OnlyRegularFilesAreReadAndNothingWaits)
{
    test::TempFolder folder;
    auto at = [&](const char* name) { return folder.path() / name; };
    test::write_file(at("regular"), "abc");
    fs::create_directory(at("folder"));
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // reader that waited would hang the test.
    ASSERT_TRUE(test::make_fifo(at("fifo")));
    fs::create_symlink(at("regular"), at("link-to-regular"));
    // /dev/zero never reaches an end, so reading it until the end would not finish.
    fs::create_symlink("/dev/zero", at("link-to-zero"));
    fs::create_symlink(at("folder"), at("link-to-folder"));
    fs::create_symlink(at("fifo"), at("link-to-fifo"));
    fs::create_symlink(at("missing"), at("dangling"));
    // Sparse: past the cap without taking the space.
    test::write_file(at("huge"), "");
    // One byte over the cap is the smallest size that must be refused.
    fs::resize_file(at("huge"), platform::max_read_size + 1);

    struct Case {
        const char* name;
        std::optional<std::string> bytes;
    } cases[] = {
        {"regular", "abc"},
        {"link-to-regular", "abc"},
        {"missing", std::nullopt},
        {"folder", std::nullopt},
        {"fifo", std::nullopt},
        {"link-to-zero", std::nullopt},
        {"link-to-folder", std::nullopt},
        {"link-to-fifo", std::nullopt},
        {"dangling", std::nullopt},
        {"huge", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(platform::read_text_file(at(c.name)), c.bytes) << c.name;
}

TEST(FileReading, RefusalsSayWhy)
{
    test::TempFolder folder;
    test::write_file(folder.path() / "abc", "abc");
    ASSERT_TRUE(test::make_fifo(folder.path() / "fifo"));

    // The limit is inclusive: three bytes pass with a limit of 3, and the first case below refuses
    // the same file with a limit of 2. On failure "-" stands in, which cannot equal the content.
    EXPECT_EQ(platform::read_regular_file(folder.path() / "abc", 3).value_or("-"), "abc");
    struct Case {
        fs::path path;
        uint64_t limit;
        std::string error;
    } cases[] = {
        {folder.path() / "abc", 2, std::strerror(EFBIG)},
        {folder.path(), platform::max_read_size, std::strerror(EISDIR)},
        {folder.path() / "fifo", platform::max_read_size, texts::not_regular_file},
        {"/dev/null", platform::max_read_size, texts::not_regular_file},
        {folder.path() / "missing", platform::max_read_size, std::strerror(ENOENT)},
    };
    for (auto& c : cases) {
        auto read = platform::read_regular_file(c.path, c.limit);
        // Stops before error() is read, which is valid only when the read failed.
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().text, c.error) << c.path;
    }
}

} // namespace
} // namespace velmora
