/*
 * Tests Archive on archives from three sources: ones packed on the spot by Python, 7-Zip or the
 * Zstandard library, fixture files, and ones ZipWriter builds with chosen fields, including false
 * ones. A test opens the archive, looks at its entries and reads them through open_entry until a
 * read returns zero bytes. Failures are expected at a certain stage: opening the archive, opening
 * an entry, or reading its content. The last test covers sizes that need ZIP64.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include <zstd.h>

#include "zip/zip_archive.h"
#include "zip_test_support.h"

namespace velmora::zip {

namespace {

using ziptest::TempDir;
using ziptest::ZipWriter;

// Reads one entry to its end. TRY passes the first error to the caller, so a failure late in the
// entry discards the content gathered before it; the tests for wrong checksums and sizes depend on
// that.
Result<std::string> read_entry(Archive& archive, size_t index)
{
    auto reader = TRY(archive.open_entry(index));
    std::string content;
    uint8_t chunk[8192];
    // A count of zero marks the end of the entry and ends the loop.
    while (size_t count = TRY(reader.read(chunk)))
        content.append(reinterpret_cast<const char*>(chunk), count);
    return content;
}

std::map<std::string, std::string> read_all(const std::filesystem::path& path)
{
    auto archive = Archive::open(path);
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one. The early return below takes the place of stopping.
    EXPECT_TRUE(archive.has_value()) << (archive ? "" : archive.error().text);
    std::map<std::string, std::string> out;
    if (!archive)
        return out;
    for (size_t i = 0; i < archive->entry_count(); ++i) {
        auto content = read_entry(*archive, i);
        EXPECT_TRUE(content.has_value()) << archive->entry(i).name << ": " << (content ? "" : content.error().text);
        // An unreadable entry is kept as an empty string besides the reported failure, and of two
        // entries with the same name the later one wins.
        out[archive->entry(i).name] = content.value_or("");
    }
    return out;
}

// Files that make every decoder work: several blocks, matches further back than 32 KiB and
// longer than 258 bytes (Deflate64's extended codes), an empty file and a tiny one.
std::map<std::string, std::string> sample_files()
{
    // A repeat of this 40 KiB piece has its match 40,960 bytes back, which is past the 32,768 that
    // plain Deflate can reach.
    std::string repeated = test::sample_content(40 * 1024, 7);
    std::string big = test::sample_content(300 * 1024, 1) + repeated + repeated + repeated;
    std::string noise(70 * 1024, '\0');
    // A fixed seed makes the noise the same in every call. The Zstandard case calls this function
    // a second time and is compared with the first result.
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    return {{"big.txt", big}, {"noise.bin", noise}, {"empty.txt", ""}, {"dir/small.txt", "small"}};
}

// The inputs go into "in", beside the later archive.zip, so the archive is not packed into itself.
void write_inputs(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, content] : files)
        test::write_file(dir / ("in/" + name), content);
}

// The script finds the input folder from the archive path in sys.argv[1]. It writes files without
// entries for folders and names them relative to "in", so the names equal the keys of
// sample_files.
std::filesystem::path python_made(const TempDir& dir, const char* method)
{
    auto archive = dir / "archive.zip";
    EXPECT_TRUE(ziptest::python_archive(archive,
        std::string("import os\nroot = os.path.join(os.path.dirname(sys.argv[1]), 'in')\n")
            + "with zipfile.ZipFile(sys.argv[1], 'w', zipfile." + method + ") as z:\n"
            + "    for base, dirs, files in sorted(os.walk(root)):\n" + "        for f in sorted(files):\n"
            + "            p = os.path.join(base, f)\n" + "            z.write(p, os.path.relpath(p, root))\n"));
    return archive;
}

std::filesystem::path seven_zip_made(const TempDir& dir, const char* method)
{
    // Packing starts inside "in" to keep the names relative. The files are listed one by one, so
    // no entry for the folder "dir" appears; a file added to sample_files has to be added here
    // too.
    auto archive = dir / "archive.zip";
    EXPECT_TRUE(ziptest::run("cd " + ziptest::quoted(dir / "in") + " && 7z a -tzip -mm=" + method + " "
        + ziptest::quoted(archive) + " big.txt noise.bin empty.txt dir/small.txt"));
    return archive;
}

std::filesystem::path zstd_made(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    ZipWriter writer;
    for (const auto& [name, content] : files) {
        auto entry = ZipWriter::stored(name, content);
        // The buffer first grows to the largest size the compressor may need, then shrinks to the
        // size it returned.
        entry.data.resize(ZSTD_compressBound(content.size()));
        entry.data.resize(ZSTD_compress(entry.data.data(), entry.data.size(), content.data(), content.size(), 3));
        // The method number is set by hand because the entry began as a stored one; 93 is
        // Zstandard in the ZIP format.
        entry.method = 93;
        writer.add(entry);
    }
    auto archive = dir / "archive.zip";
    writer.write(archive);
    return archive;
}

} // namespace

TEST(ZipArchive, EveryMethodDecodesByteExact)
{
    struct Case {
        const char* label;
        uint16_t method;
        std::function<std::filesystem::path(const TempDir&)> make;
    } cases[] = {
        {"stored", 0, [](const TempDir& d) { return python_made(d, "ZIP_STORED"); }},
        {"deflate", 8, [](const TempDir& d) { return python_made(d, "ZIP_DEFLATED"); }},
        {"bzip2", 12, [](const TempDir& d) { return python_made(d, "ZIP_BZIP2"); }},
        {"lzma", 14, [](const TempDir& d) { return python_made(d, "ZIP_LZMA"); }},
        {"lzma with end marker", 14, [](const TempDir& d) { return seven_zip_made(d, "LZMA:eos"); }},
        {"deflate64", 9, [](const TempDir& d) { return seven_zip_made(d, "Deflate64"); }},
        {"xz", 95, [](const TempDir& d) { return seven_zip_made(d, "XZ"); }},
        {"zstandard", 93, [](const TempDir& d) { return zstd_made(d, sample_files()); }},
    };
    auto files = sample_files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each case, since all the makers write to the same file name.
        TempDir dir;
        write_inputs(dir, files);
        auto path = c.make(dir);
        auto archive = Archive::open(path);
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        // Shows that the tool really used the wanted method. Either of the first two entries may
        // prove it, because a tool may store an empty file plainly whatever method it was given.
        EXPECT_EQ(archive->entry(0).method == c.method || archive->entry(1).method == c.method, true);
        // Comparing the whole maps also catches entries that are missing or too many.
        EXPECT_EQ(read_all(path), files);
    }
}

TEST(ZipArchive, NamesAreDecodedAsTheToolThatMadeThemMeantThem)
{
    // In order: the UTF-8 flag; the Unicode Path field whose CRC matches the stored name; UTF-8
    // bytes from a Unix or macOS system; else code page 437, which MS-DOS and Windows names keep.
    struct Case {
        const char* archive;
        std::vector<std::string> names;
    } cases[] = {
        {"names-infozip.zip", {"中文目录/", "中文目录/说明.txt", "产品.exe"}},
        {"names-7z.zip", {"中文目录/", "中文目录/说明.txt", "产品.exe"}},
        {"names-bsdtar.zip", {"中文目录/", "中文目录/说明.txt", "产品.exe"}},
        {"names-python.zip", {"中文目录/说明.txt", "产品.exe"}},
        {"names-macos.zip", {"中文目录/说明.txt", "产品.exe"}},
        {"names-unicode-path-field.zip", {"产品.exe", "▓·╞╖.exe", "文件.txt"}},
        {"names-cp437-and-utf8.zip", {"café/£ß.txt", "中文/é.txt", "├⌐.txt"}},
    };
    // Two expected names look garbled on purpose. "▓·╞╖" is the bytes B2 FA C6 B7 read in code
    // page 437, and "├⌐" is C3 A9, which would be "é" if it were taken for UTF-8.
    for (auto& c : cases) {
        SCOPED_TRACE(c.archive);
        auto archive = Archive::open(ziptest::fixture(c.archive));
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        std::vector<std::string> names;
        for (size_t i = 0; i < archive->entry_count(); ++i)
            names.push_back(archive->entry(i).name);
        // The vectors are compared in archive order, so a name at the wrong index fails as well.
        EXPECT_EQ(names, c.names);
    }
}

TEST(ZipArchive, NameWithNulKeepsTheNul)
{
    using namespace std::string_literals;
    auto archive = Archive::open(ziptest::fixture("name-with-nul.zip"));
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    // The s suffix keeps all nine characters; a plain literal would be compared as "evil" and end
    // at the zero.
    EXPECT_EQ(archive->entry(0).name, "evil\0.exe"s);
}

TEST(ZipArchive, OwnerExecuteBitIsReportedForUnixEntries)
{
    // tool: 04755, set-uid too, where only the execute bit counts; readme: 0644; dos.exe: 0755 in an
    // MS-DOS entry, which has no modes.
    auto archive = Archive::open(ziptest::fixture("unix-modes.zip"));
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    // The owner's digit decides: 7 in 04755 contains the execute bit 1, while 6 in 0644 is read
    // and write alone.
    EXPECT_TRUE(archive->entry(0).owner_executable);
    EXPECT_FALSE(archive->entry(1).owner_executable);
    EXPECT_FALSE(archive->entry(2).owner_executable);
}

TEST(ZipArchive, EntriesThatCannotBeOpenedSayWhy)
{
    for (const char* name : {"encrypted-zipcrypto.zip", "encrypted-aes256.zip"}) {
        SCOPED_TRACE(name);
        auto archive = Archive::open(ziptest::fixture(name));
        // Opening the archive has to succeed, so that its entries can still be listed; the refusal
        // comes from open_entry.
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        auto reader = archive->open_entry(0);
        ASSERT_FALSE(reader.has_value());
        EXPECT_EQ(reader.error().text, "Password required to decrypt file");
    }

    auto archive = Archive::open(ziptest::fixture("method-ppmd.zip"));
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    auto reader = archive->open_entry(0);
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error().text, "Compression method not supported");
}

TEST(ZipArchive, WrongChecksumsAndLyingSizesFailTheRead)
{
    std::string content = test::sample_content(100 * 1024, 5);
    // Builds a correct Zstandard entry. The false checksum or size is put in afterwards, so each
    // case differs from a good entry in one field.
    auto zstd_entry = [&](std::string name) {
        auto entry = ZipWriter::stored(std::move(name), content);
        entry.data.resize(ZSTD_compressBound(content.size()));
        entry.data.resize(ZSTD_compress(entry.data.data(), entry.data.size(), content.data(), content.size(), 3));
        entry.method = 93;
        return entry;
    };
    struct Case {
        const char* label;
        ZipWriter::Entry entry;
    } cases[] = {
        {"stored, wrong crc", ZipWriter::stored("a", content)},
        {"stored, size too small", ZipWriter::stored("b", content)},
        {"zstd, wrong crc", zstd_entry("c")},
        {"zstd, size too small", zstd_entry("d")},
        {"zstd, size too large", zstd_entry("e")},
    };
    // These indexes follow the order of the table above, so a case inserted there shifts them. One
    // flipped bit is enough to make a checksum wrong.
    cases[0].entry.crc ^= 1;
    cases[1].entry.size -= 10;
    cases[2].entry.crc ^= 1;
    // The data unpacks to ten bytes more than the entry declares.
    cases[3].entry.size -= 10;
    // The opposite: the data ends ten bytes before the declared size is reached.
    cases[4].entry.size += 10;
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        ZipWriter writer;
        writer.add(c.entry);
        writer.write(dir / "bad.zip");
        auto archive = Archive::open(dir / "bad.zip");
        // A false checksum or size does not stop the archive from opening; it shows when the
        // content is read.
        ASSERT_TRUE(archive.has_value()) << archive.error().text;
        auto content_read = read_entry(*archive, 0);
        EXPECT_FALSE(content_read.has_value());
    }
}

TEST(ZipArchive, DamagedArchivesAreRefusedAtOpen)
{
    TempDir dir;
    auto text = dir / "text.zip";
    test::write_file(text, "this is not an archive at all, just some text");
    auto overlap = ziptest::fixture("overlapping-entries.zip");

    // These files exist and can be opened, so the failed step has to be the reading of the
    // directory, unlike the missing file below.
    for (const auto& path : {overlap, ziptest::fixture("truncated-end.zip"), text}) {
        auto archive = Archive::open(path);
        ASSERT_FALSE(archive.has_value()) << path;
        EXPECT_EQ(archive.error().step, Archive::FailedStep::read_directory) << path;
        EXPECT_FALSE(archive.error().text.empty());
    }
    EXPECT_EQ(Archive::open(overlap).error().text, "Zip archive inconsistent: entries overlap");

    auto missing = Archive::open(dir / "missing.zip");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().step, Archive::FailedStep::open_file);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

// Over 4 GiB of zeros twice: a stored entry left as a hole in a sparse file (so every later
// offset needs ZIP64), then the same content as a small Zstandard entry, read whole through the
// 64-bit size and CRC checks.
TEST(ZipArchive, Zip64EntriesOverFourGigabytesOfZeros)
{
    TempDir dir;
    // 4,294,967,297 bytes, two more than the largest number a 32-bit size field can hold.
    const uint64_t size = (uint64_t{1} << 32) + 1;
    uLong zero_crc = crc32(0, reinterpret_cast<const Bytef*>("\0"), 1);
    // Lengths as crc32_combine takes them fit in a 32-bit long (Windows): GiB blocks make the whole.
    uLong crc = zero_crc;
    // Each round joins the checksum with itself and so doubles the length it covers: 1 byte, 2, 4,
    // and after 30 rounds 2^30. No zeros have to be run through crc32 for this.
    for (int i = 0; i < 30; ++i)
        crc = crc32_combine(crc, crc, z_off_t{1} << i);
    const uLong gibibyte_crc = crc;
    // Three more GiB make 2^32 bytes, and the single byte joined afterwards makes 2^32 + 1. The
    // largest length passed is 2^30.
    for (int i = 0; i < 3; ++i)
        crc = crc32_combine(crc, gibibyte_crc, z_off_t{1} << 30);
    crc = crc32_combine(crc, zero_crc, 1);

    ZipWriter::Entry hole;
    hole.name = "zeros.bin";
    hole.hole = size;
    hole.size = size;
    hole.crc = static_cast<uint32_t>(crc);
    hole.zip64 = true;

    // The copy takes over size, checksum and the ZIP64 mark, as both entries unpack to the same
    // zeros. The hole is cleared because this entry carries real data.
    ZipWriter::Entry packed = hole;
    packed.name = "zeros.zst";
    packed.hole = 0;
    packed.method = 93;
    {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        // This has to come before the first compression call. The library writes the size into the
        // frame header and reports an error at the end if the input differs from it.
        ZSTD_CCtx_setPledgedSrcSize(context, size);
        std::vector<char> zeros(1 << 20, 0), out(ZSTD_CStreamOutSize());
        // 4,096 steps of 1 MiB reach 2^32, and a last step of one byte completes the size and ends
        // the frame.
        for (uint64_t done = 0; done < size;) {
            size_t step = static_cast<size_t>(std::min<uint64_t>(zeros.size(), size - done));
            done += step;
            ZSTD_inBuffer in{zeros.data(), step, 0};
            auto mode = done == size ? ZSTD_e_end : ZSTD_e_continue;
            size_t left;
            // One call may not take all the input or may fill the output buffer, so it is repeated
            // until the input is used up. In the last step it also runs until `left` is zero,
            // which means that the end of the frame has been written.
            do {
                ZSTD_outBuffer o{out.data(), out.size(), 0};
                left = ZSTD_compressStream2(context, &o, &in, mode);
                ASSERT_FALSE(ZSTD_isError(left));
                packed.data.append(out.data(), o.pos);
            } while (in.pos < in.size || (mode == ZSTD_e_end && left != 0));
        }
        ZSTD_freeCCtx(context);
    }

    ZipWriter writer;
    writer.add(hole);
    writer.add(packed);
    // This small entry lies beyond 4 GiB in the file, so reading it back shows that its 64-bit
    // offset is understood.
    writer.add(ZipWriter::stored("after.txt", "behind the big ones"));
    writer.write(dir / "zip64.zip");

    auto archive = Archive::open(dir / "zip64.zip");
    ASSERT_TRUE(archive.has_value()) << archive.error().text;
    ASSERT_EQ(archive->entry_count(), 3u);
    EXPECT_EQ(archive->entry(0).size, size);
    EXPECT_EQ(archive->entry(1).size, size);
    EXPECT_EQ(read_entry(*archive, 2).value_or("?"), "behind the big ones");

    // Read in chunks rather than with read_entry, which would gather more than 4 GiB in one
    // string.
    auto reader = archive->open_entry(1);
    ASSERT_TRUE(reader.has_value()) << reader.error().text;
    std::vector<uint8_t> chunk(1 << 20);
    uint64_t total = 0;
    bool all_zero = true;
    while (true) {
        auto count = reader->read(chunk);
        ASSERT_TRUE(count.has_value()) << count.error().text;
        if (*count == 0)
            break;
        // The first and last byte of each chunk are a quick look; the entry's checksum covers the
        // bytes between. The break above guarantees that *count - 1 is a valid index.
        all_zero = all_zero && chunk[0] == 0 && chunk[*count - 1] == 0;
        total += *count;
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(all_zero);

    auto stored = archive->open_entry(0);
    ASSERT_TRUE(stored.has_value()) << stored.error().text;
    // One read is enough for the stored entry: it has to start at the right place and fill the
    // whole 1 MiB chunk.
    auto first = stored->read(chunk);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(*first, chunk.size());
}

} // namespace velmora::zip
