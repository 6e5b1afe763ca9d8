/*
 * Calls unpack_portable_archive directly, without the command or its records, and inspects the
 * disk afterwards. Archives come from ZipWriter, from a Python script or from fixtures, and each
 * test works in a TempDir of its own. Success is checked by content, names and modes. The tests of
 * a restored target take a snapshot with tree() before the call and compare it afterwards; the
 * snapshot covers the folder around the target too, so anything left beside it counts as a change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "local/portable_extract.h"
#include "zip/zip_test_support.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;
using ziptest::ZipWriter;

// Gives four octal digits, such as "0755". The mask 07777 keeps the set-uid, set-gid and sticky
// bits, so one that survived unpacking would show up as "6755" instead of going unnoticed.
std::string mode_of(const fs::path& path)
{
    auto perms = fs::status(path).permissions();
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(perms) & 07777);
    return text;
}

} // namespace

TEST(PortableUnpack, KeepsTheTopFolderAndWritesLargeFilesWhole)
{
    TempDir dir;
    // The odd 123 bytes keep the size from being a multiple of any even block size, so the file
    // ends in a partly filled block that must be written as well.
    std::string big = test::sample_content(3 * 1024 * 1024 + 123, 9);
    // The script below derives this path from the archive's own, by replacing "snapshot.zip" with
    // "in/big.txt", so the two places must stay in step.
    test::write_file(dir / "in/big.txt", big);
    ASSERT_TRUE(ziptest::python_archive(dir / "snapshot.zip",
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('Foo-1.2.0/', b'')\n"
        "    z.writestr('Foo-1.2.0/Foo Editor.exe', b'MZ program')\n"
        "    z.write(sys.argv[1].replace('snapshot.zip', 'in/big.txt'), 'Foo-1.2.0/data/big.txt')\n"));
    auto target = dir / "target";
    fs::create_directories(target);
    auto done = unpack_portable_archive(dir / "snapshot.zip", target);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    EXPECT_EQ(test::read_file(target / "Foo-1.2.0/Foo Editor.exe"), "MZ program");
    EXPECT_EQ(test::read_file(target / "Foo-1.2.0/data/big.txt"), big);
}

TEST(PortableUnpack, ChineseNamesFromInfoZipComeOutAsTheyWentIn)
{
    TempDir dir;
    auto target = dir / "target";
    fs::create_directories(target);
    auto done = unpack_portable_archive(ziptest::fixture("names-infozip.zip"), target);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    // UTF-8 literals: a narrow one would become a path through the ANSI code page on Windows.
    EXPECT_EQ(test::read_file(target / u8"中文目录" / u8"说明.txt"), "readme\n");
    EXPECT_EQ(test::read_file(target / u8"产品.exe"), "MZ");
}

TEST(PortableUnpack, HostileNamesAreSkippedAndTheRestIsWritten)
{
    // Six names that lead out of the target ("../evil.exe", "C:\\evil.exe", "evil\0.exe", …), a
    // folder "sub\\", a file without folder entries above it and one with backslashes.
    TempDir dir;
    // Two levels down on purpose: "../evil.exe" would land in dir/nest, which is still inside the
    // tree searched below.
    auto target = dir / "nest/target";
    fs::create_directories(target);
    auto done = unpack_portable_archive(ziptest::fixture("hostile-names.zip"), target);
    // Names that lead out are skipped without an error, so the call as a whole succeeds.
    ASSERT_TRUE(done.has_value()) << done.error().text;

    EXPECT_TRUE(fs::is_directory(target / "sub"));
    EXPECT_EQ(test::read_file(target / "deep/er/file.txt"), "no folder entries above me");
    EXPECT_EQ(test::read_file(target / "win/style/path.txt"), "backslashes");
    size_t written = 0;
    // Starts at the temporary folder and not at the target, to catch files that ended up beside or
    // above it.
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(item.path().filename().string().find("evil"), std::string::npos) << item.path();
        written += item.is_regular_file() ? 1 : 0;
    }
    // The two are file.txt and path.txt. The count also catches a hostile entry written under a
    // changed name, which the search for "evil" could miss.
    EXPECT_EQ(written, 2u);
}

TEST(PortableUnpack, OnlyTheOwnerExecuteBitBecomes0755)
{
    // bin/tool: 06775, set-uid, set-gid and group write, none of it kept; bin/data.txt: 0666.
    TempDir dir;
    auto target = dir / "target";
    fs::create_directories(target / "bin");
    // A file of the same name is replaced, not merely rewritten, so its old mode goes too.
    test::write_file(target / "bin/data.txt", "old");
    // The old file is executable and the archive's is not, so a mode carried over from the old
    // file would fail the check for execute bits.
    fs::permissions(target / "bin/data.txt", fs::perms(0755));

    auto done = unpack_portable_archive(ziptest::fixture("package-modes.zip"), target);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    // 06775 has the owner's execute bit, so the result is 0755: the leading 6 and the group's
    // write bit are gone.
    EXPECT_EQ(mode_of(target / "bin/tool"), "0755");
    // 0666 has no owner execute bit, so none of the three execute bits may be set. The read and
    // write bits are not compared.
    EXPECT_EQ(static_cast<unsigned>(fs::status(target / "bin/data.txt").permissions() & fs::perms(0111)), 0u);
    EXPECT_EQ(test::read_file(target / "bin/data.txt"), "data");
}

TEST(PortableUnpack, ALinkAtTheDestinationIsReplacedNotFollowed)
{
    TempDir dir;
    ZipWriter writer;
    writer.add(ZipWriter::stored("config.ini", "from the archive"));
    writer.write(dir / "package.zip");
    test::write_file(dir / "outside.ini", "keep me");
    auto target = dir / "target";
    fs::create_directories(target);
    fs::create_symlink(dir / "outside.ini", target / "config.ini");

    auto done = unpack_portable_archive(dir / "package.zip", target);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    // Reading config.ini alone could not tell the cases apart, since a write through the link
    // would read back the same. The missing link and the unchanged outside.ini show that the link
    // itself was replaced.
    EXPECT_FALSE(fs::is_symlink(target / "config.ini"));
    EXPECT_EQ(test::read_file(target / "config.ini"), "from the archive");
    EXPECT_EQ(test::read_file(dir / "outside.ini"), "keep me");
}

// A link in a folder's place is treated differently from one in a file's place: it is neither
// followed nor replaced, and the unpacking fails.
TEST(PortableUnpack, NothingIsWrittenThroughALinkedFolderInTheTarget)
{
    TempDir dir;
    auto target = dir / "target";
    fs::create_directories(target);
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", target / "sub");
    ZipWriter writer;
    writer.add(ZipWriter::stored("sub/x.exe", "evil"));
    // The folder entry comes after the file in it, so the link is met both as a parent folder and
    // as an entry of its own.
    writer.add(ZipWriter::stored("sub/", ""));
    writer.write(dir / "through-link.zip");

    auto done = unpack_portable_archive(dir / "through-link.zip", target);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().text.rfind("创建目录失败：", 0), 0u) << done.error().text;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // The failure also leaves the user's link as it was.
    EXPECT_TRUE(fs::is_symlink(target / "sub"));
}

TEST(PortableUnpack, TwiceOverTheSameFolderOverwrites)
{
    TempDir dir;
    auto target = dir / "target";
    fs::create_directories(target);
    test::write_file(target / "user-notes.txt", "not in the archive");
    // The first round writes into a target without "app"; the second meets the first one's files
    // and must replace them.
    for (const char* content : {"first", "second"}) {
        ZipWriter writer;
        writer.add(ZipWriter::stored("app/readme.txt", content));
        writer.write(dir / "package.zip");
        auto done = unpack_portable_archive(dir / "package.zip", target);
        ASSERT_TRUE(done.has_value()) << done.error().text;
        EXPECT_EQ(test::read_file(target / "app/readme.txt"), content);
    }
    EXPECT_EQ(test::read_file(target / "user-notes.txt"), "not in the archive");
    // The staging folder beside the target is gone again.
    std::vector<std::string> beside;
    for (auto& item : fs::directory_iterator(dir.path()))
        beside.push_back(item.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"package.zip", "target"}));
}

// Every file and folder below `root`, with the files' content: what a failed extraction must not
// have changed.
std::map<std::string, std::string> tree(const fs::path& root)
{
    // Relative names as keys make two snapshots comparable, and the map's sorting removes the
    // order of iteration. Files that cannot be read get a marker in place of their content.
    std::map<std::string, std::string> out;
    for (auto& item : fs::recursive_directory_iterator(root)) {
        auto name = fs::relative(item.path(), root).string();
        out[name] = item.is_directory() ? "<folder>" : test::read_file(item.path()).value_or("<unreadable>");
    }
    return out;
}

TEST(PortableUnpack, FailuresNameTheirStepAndLeaveTheTargetAsItWas)
{
    TempDir dir;
    // A "{}" in the path must stay in its slot of a two-slot text.
    auto target = dir / "target{}";
    // A folder where file-onto-folder.zip has a file of the same name, so that case fails on an
    // obstacle in the target and not on the archive.
    fs::create_directories(target / "taken");
    // An earlier install: its files are replaced only once every new one is whole.
    test::write_file(target / "first.txt", "the installed first.txt");
    test::write_file(target / "before.txt", "the installed before.txt");
    test::write_file(dir / "text.zip", "plain text, not an archive");
    // Taken once, after the setup, and used for every case: they share one target, so each failure
    // must restore it fully for the next case to start from the same state.
    const auto before = tree(dir.path());

    using ziptest::fixture;
    // error_start is only the beginning of the message: it names the failed step, and where it
    // ends in a colon the reason after it is not compared.
    struct Case {
        fs::path archive;
        std::string error_start;
    } cases[] = {
        {dir / "missing.zip", "打开免安装包失败：No such file or directory"},
        {dir / "text.zip", "不是有效的 zip 免安装包："},
        {fixture("second-entry-bad-crc.zip"), "解压写入失败：CRC error"},
        {fixture("file-then-folder.zip"), "创建目录失败："},
        {fixture("file-onto-folder.zip"), "写入文件失败（" + (target / "taken").string() + "）："},
        {fixture("second-entry-unknown-method.zip"), "读取压缩包条目失败：Compression method not supported"},
        {fixture("write-fails-before-unknown-method.zip"), "创建目录失败："},
        {fixture("file-then-folder-entry.zip"), "创建目录失败："},
    };
    for (const auto& c : cases) {
        auto done = unpack_portable_archive(c.archive, target);
        // ASSERT leaves the test at the first archive that unpacks by mistake, since done.error()
        // below needs a failure and later cases need an unchanged target.
        ASSERT_FALSE(done.has_value()) << c.archive;
        EXPECT_EQ(done.error().text.rfind(c.error_start, 0), 0u) << c.archive << ": " << done.error().text;
        EXPECT_EQ(tree(dir.path()), before) << c.archive << ": the target and its folder are as they were";
    }
}

TEST(PortableUnpack, AFolderMovedInWholeGoesBackWhenALaterEntryCannotMove)
{
    // "new" is not in the target: it moves in with one rename. "taken" then cannot replace the
    // folder of that name, and the target must end as it was, without "new".
    TempDir dir;
    auto target = dir / "target";
    test::write_file(target / "taken" / "kept.txt", "the user's");
    ZipWriter writer;
    // The "new" entries come before "taken" in the archive, so there is a finished move to take
    // back when "taken" fails.
    writer.add(ZipWriter::stored("new/", ""));
    writer.add(ZipWriter::stored("new/a.txt", "a"));
    writer.add(ZipWriter::stored("new/sub/b.txt", "b"));
    writer.add(ZipWriter::stored("taken", "a file where a folder is"));
    writer.write(dir / "package.zip");
    const auto before = tree(dir.path());

    auto done = unpack_portable_archive(dir / "package.zip", target);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().text.rfind("写入文件失败（" + (target / "taken").string() + "）：", 0), 0u)
        << done.error().text;
    // Covers three things at once: "new" is gone again, kept.txt is untouched and no staging
    // folder remains.
    EXPECT_EQ(tree(dir.path()), before);

    // Without the obstacle the same archive goes in whole.
    fs::remove_all(target / "taken");
    // Shows that the folder alone caused the failure, and that the failed attempt left nothing
    // behind that blocks a second one.
    ASSERT_TRUE(unpack_portable_archive(dir / "package.zip", target).has_value());
    EXPECT_EQ(test::read_file(target / "new/sub/b.txt"), "b");
    EXPECT_EQ(test::read_file(target / "taken"), "a file where a folder is");
}

} // namespace velmora
