#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "local/portable_extract.h"
#include "local/unpack_plan.h"
#include "local/unpack_schedule.h"
#include "zip/zip_test_support.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;
using ziptest::ZipWriter;

constexpr size_t many_threads = 8;

// Every file and folder under `root`: its kind, mode and content, by relative path.
std::map<std::string, std::string> tree_of(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        auto relative = fs::relative(item.path(), root).string();
        auto mode = std::to_string(static_cast<unsigned>(fs::symlink_status(item.path()).permissions()) & 07777);
        tree[relative] = item.is_directory() ? "folder " + mode
                                             : "file " + mode + " " + test::read_file(item.path()).value_or("?");
    }
    return tree;
}

struct Outcome {
    std::string result; // "ok" or the error text
    std::map<std::string, std::string> tree;
};

Outcome unpack(const fs::path& archive, const fs::path& target, size_t threads)
{
    fs::create_directories(target);
    auto done = unpack_portable_archive(archive, target, threads);
    return {done ? "ok" : done.error().text, tree_of(target)};
}

// Deflate without the zlib wrapper, as ZIP stores it.
std::string deflated(const std::string& content)
{
    std::string out(compressBound(static_cast<uLong>(content.size())) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// `count` entries in folders of ten, stored and deflated by turns, of sizes from nothing to a few
// blocks of the writer.
ZipWriter many_entries(size_t count)
{
    ZipWriter zip;
    for (size_t i = 0; i < count; ++i) {
        std::string name = "folder" + std::to_string(i / 10) + "/file" + std::to_string(i) + ".txt";
        std::string content = test::sample_content((i * 7919) % (300 * 1024), static_cast<unsigned>(i));
        auto entry = ZipWriter::stored(name, content);
        if (i % 2 == 1) {
            entry.data = deflated(content);
            entry.method = 8;
        }
        zip.add(std::move(entry));
    }
    return zip;
}

} // namespace

TEST(ParallelUnpack, EveryFixtureAndSeedComesOutAsOnOneThread)
{
    TempDir dir;
    std::vector<fs::path> archives;
    for (auto& item : fs::directory_iterator(ziptest::fixture("").parent_path()))
        if (item.path().extension() == ".zip")
            archives.push_back(item.path());
    // The fuzz target's archive seeds: a byte that chooses the kind, then the archive.
    for (auto& item : fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "tests" / "zip" / "fuzz_seeds")) {
        if (!item.path().filename().string().starts_with("archive-"))
            continue;
        auto archive = dir / (item.path().filename().string() + ".zip");
        test::write_file(archive, test::read_file(item.path())->substr(1));
        archives.push_back(archive);
    }
    many_entries(400).write(dir / "many.zip");
    archives.push_back(dir / "many.zip");

    size_t compared = 0;
    for (auto& archive : archives) {
        auto name = archive.filename().string();
        auto alone = unpack(archive, dir / ("one-" + name), 1);
        auto together = unpack(archive, dir / ("many-" + name), many_threads);
        EXPECT_EQ(together.result, alone.result) << name;
        EXPECT_EQ(together.tree, alone.tree) << name;
        compared += 1;
    }
    EXPECT_GE(compared, 30u);
    EXPECT_EQ(unpack(dir / "many.zip", dir / "again", many_threads).tree.size(), 400u + 40u);
}

TEST(ParallelUnpack, TheFailureReportedIsTheFirstInDirectoryOrder)
{
    // Entry 150 is large, with a wrong CRC found only at its end; entry 163 (another folder, so
    // another thread), of a method nobody decodes, fails as soon as a thread opens it, long before
    // entry 150 is through. Reported is the one that comes first in the directory, whichever
    // failed first.
    TempDir dir;
    auto zip = many_entries(200);
    std::string large = test::sample_content(24 * 1024 * 1024, 5);
    auto& slow = zip.entry(150);
    slow = ZipWriter::stored(slow.name, large);
    slow.data = deflated(large);
    slow.method = 8;
    auto write_with = [&](size_t bad_crc, size_t unknown_method, const fs::path& path) {
        ZipWriter copy = zip;
        copy.entry(bad_crc).crc ^= 1;
        copy.entry(unknown_method).method = 98;
        copy.write(path);
    };
    write_with(150, 163, dir / "crc-first.zip");
    write_with(163, 150, dir / "method-first.zip");
    for (int round = 0; round < 3; ++round) {
        auto crc_first = unpack(dir / "crc-first.zip", dir / ("a" + std::to_string(round)), many_threads);
        EXPECT_EQ(crc_first.result, "解压写入失败：CRC error");
        EXPECT_TRUE(crc_first.tree.empty()); // the target is left as it was
        auto method_first = unpack(dir / "method-first.zip", dir / ("b" + std::to_string(round)), many_threads);
        EXPECT_EQ(method_first.result, "读取压缩包条目失败：Compression method not supported");
        EXPECT_TRUE(method_first.tree.empty());
    }
}

TEST(UnpackSchedule, DecoderMemoryInUseStaysWithinTheLimitAndALargeRequestRunsAlone)
{
    constexpr uint64_t limit = 100;
    UnpackSchedule schedule({}, limit);
    std::atomic<uint64_t> in_use{0};
    std::atomic<uint64_t> most{0};
    std::atomic<bool> large_shared{false};
    auto take = [&](uint64_t bytes) {
        auto held = schedule.reserve(bytes);
        uint64_t now = in_use += bytes;
        uint64_t seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) { }
        if (bytes > limit && now != bytes)
            large_shared = true;
        std::this_thread::yield();
        in_use -= bytes;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                take((t == 0 && i % 50 == 0) ? 250 : 30 + (i % 4) * 10);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(in_use, 0u);
    EXPECT_FALSE(large_shared);
    EXPECT_EQ(most, 250u); // the large requests were granted, alone
}

TEST(ParallelUnpack, EntriesBeforeAFailureStillRunWhenEveryThreadHasFailedLater)
{
    // Folder x holds entries 0-31 (two runs), y 32-47, z 48-63; runs go out as x[0-15], y, z,
    // x[16-31]. On two threads, y fails late (a large entry 40, shorter than its recorded size)
    // and z at once (entry 50, unknown method): both threads have failed before x[16-31] goes out,
    // whose entry 20 (wrong CRC) fails too, and first in directory order.
    TempDir dir;
    ZipWriter zip;
    for (size_t i = 0; i < 64; ++i) {
        std::string folder = i < 32 ? "x" : i < 48 ? "y" : "z";
        std::string content = i == 40 ? test::sample_content(24 * 1024 * 1024, 3) : "entry " + std::to_string(i);
        auto entry = ZipWriter::stored(folder + "/" + std::to_string(i) + ".txt", content);
        if (i == 40) {
            entry.data = deflated(content);
            entry.method = 8;
        }
        zip.add(std::move(entry));
    }
    zip.entry(20).crc ^= 1;
    zip.entry(40).size += 1;
    zip.entry(50).method = 98;
    zip.write(dir / "three.zip");
    for (int round = 0; round < 3; ++round) {
        auto outcome = unpack(dir / "three.zip", dir / ("t" + std::to_string(round)), 2);
        EXPECT_EQ(outcome.result, "解压写入失败：CRC error");
        EXPECT_TRUE(outcome.tree.empty());
    }
}

TEST(UnpackPlan, RunsOfOneFolderTakeTurnsWithTheOtherFolders)
{
    auto planned = [](std::vector<std::string> parts, uint64_t size = 10) {
        PlannedEntry entry;
        entry.kind = PlannedEntry::Kind::file;
        entry.written.components = std::move(parts);
        entry.size = size;
        return entry;
    };
    std::vector<PlannedEntry> plan{planned({"a", "1"}), planned({"a", "2"}), planned({"a", "3"}), planned({"b", "1"}),
        planned({"top"}), planned({"b", "2"}), planned({"a", "sub", "1"})};
    EXPECT_EQ(folder_runs(plan, 2, 1000), (std::vector<std::vector<size_t>>{{0, 1}, {3, 5}, {4}, {6}, {2}}));
    // Large files of one folder go out one by one, to as many threads.
    std::vector<PlannedEntry> large{planned({"1"}, 5000), planned({"2"}, 5000), planned({"3"}, 10), planned({"4"}, 10)};
    EXPECT_EQ(folder_runs(large, 16, 1000), (std::vector<std::vector<size_t>>{{0}, {1}, {2, 3}}));
}

TEST(UnpackSchedule, AFailureLeavesOnlyTheEarlierEntriesToHandOut)
{
    UnpackSchedule schedule({{0, 1, 2}, {6, 7, 8}, {3, 4, 5}, {9}}, 1);
    EXPECT_EQ(schedule.next_run(), (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(schedule.next_run(), (std::vector<size_t>{6, 7, 8}));
    schedule.fail(7, Error{"at 7"});
    schedule.fail(8, Error{"at 8"});
    EXPECT_FALSE(schedule.stopped_before(7));
    EXPECT_TRUE(schedule.stopped_before(8));
    EXPECT_EQ(schedule.next_run(), (std::vector<size_t>{3, 4, 5})); // earlier than the failure: still to run
    schedule.fail(4, Error{"at 4"});
    EXPECT_EQ(schedule.next_run(), std::nullopt); // {9} is after it
    EXPECT_EQ(schedule.failure()->text, "at 4");
}

} // namespace velmora
