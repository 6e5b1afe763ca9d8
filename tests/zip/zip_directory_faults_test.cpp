// Archives the directory reading must take as their writers meant them, or refuse with the reason:
// folders marked only by an MS-DOS attribute, entry counts past 16 bits without ZIP64, local
// headers that tell another story than the central directory, and an encrypted directory.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "local/portable_extract.h"
#include "zip/zip_archive.h"
#include "zip_test_support.h"

namespace velmora::zip {

namespace {

using ziptest::TempDir;
using ziptest::ZipWriter;
namespace fs = std::filesystem;

constexpr uint16_t made_on_msdos = 0x0014;

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
void put64(std::string& out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

} // namespace

TEST(ZipDirectoryFaults, MsDosFolderAttributeMakesAFolder)
{
    TempDir dir;
    ZipWriter writer;
    auto dos = [](std::string name, std::string content, uint32_t attributes) {
        auto entry = ZipWriter::stored(std::move(name), std::move(content));
        entry.made_by = made_on_msdos;
        entry.external_attributes = attributes;
        return entry;
    };
    writer.add(dos("docs", "", 0x10));
    writer.add(dos("docs/empty", "", 0x10));
    writer.add(dos("docs/readme.txt", "read me", 0x20));
    writer.add(dos("docs/blank.txt", "", 0x20));
    // The attribute on an entry with content is a writer's slip: the content wins.
    writer.add(dos("docs/data", "content", 0x10));
    writer.write(dir / "msdos.zip");

    auto archive = Archive::open(dir / "msdos.zip");
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    std::vector<bool> folders;
    for (size_t i = 0; i < archive->entry_count(); ++i)
        folders.push_back(archive->entry(i).folder);
    EXPECT_EQ(folders, (std::vector<bool>{true, true, false, false, false}));

    auto target = dir / "target";
    fs::create_directories(target);
    auto done = unpack_portable_archive(dir / "msdos.zip", target);
    ASSERT_TRUE(done.has_value()) << done.error().text;
    EXPECT_TRUE(fs::is_directory(target / "docs" / "empty"));
    EXPECT_EQ(read_bytes(target / "docs" / "readme.txt"), "read me");
    EXPECT_TRUE(fs::is_regular_file(target / "docs" / "blank.txt"));
    EXPECT_EQ(read_bytes(target / "docs" / "data"), "content");
}

// Writers without ZIP64 keep only the low 16 bits of the entry count; the records say the rest.
TEST(ZipDirectoryFaults, CountsPast65535WithoutZip64AreReadWhole)
{
    for (size_t count : {size_t{65536}, size_t{70000}}) {
        SCOPED_TRACE(count);
        TempDir dir;
        ZipWriter writer;
        for (size_t i = 0; i < count; ++i)
            writer.add(ZipWriter::stored("f/" + std::to_string(i), i % 1000 == 0 ? std::to_string(i) : ""));
        writer.write(dir / "many.zip");
        auto archive = Archive::open(dir / "many.zip");
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        ASSERT_EQ(archive->entry_count(), count);
        EXPECT_EQ(archive->entry(count - 1).name, "f/" + std::to_string(count - 1));
        auto reader = archive->open_entry(65000);
        ASSERT_TRUE(reader.has_value()) << reader.error().text;
        std::string content(16, '\0');
        auto read = reader->read(std::span(reinterpret_cast<uint8_t*>(content.data()), content.size()));
        ASSERT_TRUE(read.has_value()) << read.error().text;
        EXPECT_EQ(content.substr(0, *read), "65000");
    }
}

// The local header at offset 0 changed after writing; the central directory keeps the truth.
TEST(ZipDirectoryFaults, ALocalHeaderThatDisagreesWithTheDirectoryIsRefused)
{
    struct Case {
        const char* label;
        size_t offset; // in the local header
        char value;
        bool refused;
    } cases[] = {
        {"name", 30, 'X', true},
        {"method", 8, 8, true},
        {"crc", 14, 0x55, true},
        {"compressed size", 18, 3, true},
        {"size", 22, 3, true},
        {"modification time", 10, 0x21, false},
        {"version needed", 4, 45, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ZipWriter writer;
        writer.add(ZipWriter::stored("app.txt", "the directory's content"));
        writer.write(dir / "two-views.zip");
        std::string bytes = read_bytes(dir / "two-views.zip");
        bytes[c.offset] = c.value;
        write_bytes(dir / "two-views.zip", bytes);

        auto archive = Archive::open(dir / "two-views.zip");
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        auto reader = archive->open_entry(0);
        if (c.refused) {
            ASSERT_FALSE(reader.has_value());
            EXPECT_EQ(reader.error().text, "Zip archive inconsistent: local header differs from the central directory");
        } else {
            EXPECT_TRUE(reader.has_value()) << reader.error().text;
        }
    }
}

// With a data descriptor the local header leaves CRC and sizes zero: that is no disagreement.
TEST(ZipDirectoryFaults, ADataDescriptorsZeroedLocalFieldsAreAccepted)
{
    TempDir dir;
    ZipWriter writer;
    auto entry = ZipWriter::stored("app.txt", "streamed content");
    entry.flags = 0x0008;
    writer.add(entry);
    writer.write(dir / "streamed.zip");
    std::string bytes = read_bytes(dir / "streamed.zip");
    bytes.replace(14, 12, std::string(12, '\0'));
    write_bytes(dir / "streamed.zip", bytes);

    auto archive = Archive::open(dir / "streamed.zip");
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader.has_value()) << reader.error().text;
    std::string content(64, '\0');
    auto read = reader->read(std::span(reinterpret_cast<uint8_t*>(content.data()), content.size()));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(content.substr(0, *read), "streamed content");
}

// Strong encryption of the central directory: the local header's fields masked (flag bit 13), the
// directory's bytes unreadable, a ZIP64 end record of version 6.2 that counts no entry on this disk.
TEST(ZipDirectoryFaults, AnEncryptedDirectoryIsReportedAsSuch)
{
    std::string bytes;
    put32(bytes, 0x04034b50);
    put16(bytes, 62);
    put16(bytes, 0x2041);
    put16(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 16);
    put32(bytes, 0);
    put16(bytes, 1);
    put16(bytes, 0);
    bytes += "1" + std::string(16, '\x5a');
    uint64_t directory_offset = bytes.size();
    std::string directory(64, '\x3c'); // what the encrypted directory looks like to a reader
    bytes += directory;
    uint64_t record_offset = bytes.size();
    put32(bytes, 0x06064b50);
    put64(bytes, 44);
    put16(bytes, 62);
    put16(bytes, 62);
    put32(bytes, 0);
    put32(bytes, 0);
    put64(bytes, 0);
    put64(bytes, 1);
    put64(bytes, directory.size());
    put64(bytes, directory_offset);
    put32(bytes, 0x07064b50);
    put32(bytes, 0);
    put64(bytes, record_offset);
    put32(bytes, 1);
    put32(bytes, 0x06054b50);
    put16(bytes, 0);
    put16(bytes, 0);
    put16(bytes, 0);
    put16(bytes, 0xFFFF);
    put32(bytes, static_cast<uint32_t>(directory.size()));
    put32(bytes, 0xFFFFFFFF);
    put16(bytes, 0);

    TempDir dir;
    write_bytes(dir / "encrypted-directory.zip", bytes);
    auto archive = Archive::open(dir / "encrypted-directory.zip");
    ASSERT_FALSE(archive.has_value());
    EXPECT_EQ(archive.error().step, Archive::FailedStep::read_directory);
    EXPECT_EQ(archive.error().text, "Encrypted central directory not supported");
}

} // namespace velmora::zip
