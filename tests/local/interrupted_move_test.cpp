#include <gtest/gtest.h>

#include <map>
#include <set>
#if !VELMORA_TESTS_ON_WINDOWS
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "local/extract_staging.h"
#include "local/installed_records.h"
#include "local/local_fixture.h"
#include "local/portable_extract.h"
#include "zip/zip_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ziptest::TempDir;
using ziptest::ZipWriter;
using Tree = std::map<std::string, std::string>;

// Every file and folder below `root`, with the files' content.
Tree tree(const fs::path& root)
{
    Tree out;
    for (auto& item : fs::recursive_directory_iterator(root)) {
        auto name = fs::relative(item.path(), root).string();
        out[name] = item.is_directory() ? "<folder>" : test::read_file(item.path()).value_or("<unreadable>");
    }
    return out;
}

void install_old_tree(const fs::path& target)
{
    fs::remove_all(target);
    test::write_file(target / "a.txt", "old a");
    test::write_file(target / "sub/b.txt", "old b");
    test::write_file(target / "user/notes.txt", "the user's own");
}

#if !VELMORA_TESTS_ON_WINDOWS
// Runs `work` in a child process (a fork: it sees this test's folders and hook) and tells how it
// ended: its exit code, or -1 when it was killed.
template<typename Work> int in_child(Work work)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

size_t kill_at = 0;

void kill_at_step(size_t count)
{
    if (count == kill_at)
        ::raise(SIGKILL);
}

#endif

} // namespace

// Killing at a chosen point is done by fork and SIGKILL, which only the Linux build has.
#if !VELMORA_TESTS_ON_WINDOWS
// The process dies (kill -9) before each change the move makes, before its commit and after it.
// The next run — the first list of installed products, or the next unpacking into the target —
// leaves the target the old tree or the new one, byte for byte, and no staging folder behind.
TEST(InterruptedMove, AKillAtAnyStepLeavesTheOldTreeOrTheNewOne)
{
    TempDir dir;
    auto target = dir / "App";
    ZipWriter writer;
    writer.add(ZipWriter::stored("a.txt", "new a"));
    writer.add(ZipWriter::stored("fresh/", ""));
    writer.add(ZipWriter::stored("fresh/x.txt", "new x"));
    writer.add(ZipWriter::stored("sub/b.txt", "new b"));
    writer.add(ZipWriter::stored("sub/c/d.txt", "new d"));
    writer.add(ZipWriter::stored("e.txt", "new e"));
    writer.write(dir / "package.zip");
    ASSERT_TRUE(upsert_installed_record({"app", "1.0.0", target.string(), std::nullopt, "", "github"}));

    install_old_tree(target);
    const Tree old_tree = tree(dir.path());
    ASSERT_TRUE(unpack_portable_archive(dir / "package.zip", target));
    const Tree new_tree = tree(dir.path());
    ASSERT_NE(old_tree, new_tree);

    struct NextRun {
        const char* name;
        void (*run)(const fs::path& target, const fs::path& archive);
    } next_runs[] = {
        {"the first list_installed",
            [](const fs::path&, const fs::path&) { ::_exit(test::call("list_installed").starts_with("[") ? 0 : 1); }},
        {"the next unpacking",
            [](const fs::path& target, const fs::path& archive) {
                ::_exit(unpack_portable_archive(archive, target) ? 0 : 1);
            }},
    };
    size_t killed = 0;
    for (auto& next : next_runs) {
        for (kill_at = 0;; ++kill_at) {
            install_old_tree(target);
            int died = in_child([&] {
                move_step_hook = kill_at_step;
                ::_exit(unpack_portable_archive(dir / "package.zip", target) ? 0 : 1);
            });
            if (died == 0)
                break; // the move ran to its end before this step came
            ASSERT_EQ(died, -1) << "step " << kill_at;
            ++killed;
            ASSERT_EQ(in_child([&] { next.run(target, dir / "package.zip"); }), 0) << next.name;
            auto after = tree(dir.path());
            EXPECT_TRUE(after == old_tree || after == new_tree) << next.name << ", killed at step " << kill_at;
            if (std::string(next.name) == "the next unpacking") {
                EXPECT_EQ(after, new_tree) << "killed at step " << kill_at;
            }
        }
    }
    // A folder of six entries: a whole folder, two replaced files, a new folder and two new files,
    // the commit, and after it.
    EXPECT_EQ(killed, 2u * 10u);
}

#endif

// A run killed while it unpacks, before its move began, leaves only its staging folder: the next
// run sweeps it and finds the target untouched; a staging folder in use is left alone.
TEST(InterruptedMove, AStagingFolderWithoutAJournalIsSweptUnlessItIsInUse)
{
    TempDir dir;
    auto target = dir / "App";
    install_old_tree(target);
    fs::create_directories(dir / ".App.velmora-abcdefgh/content/half");
    test::write_file(dir / ".App.velmora-abcdefgh/content/half/file.txt", "cut short");
    fs::create_directories(dir / ".App.velmora-notours");
    fs::create_directories(dir / ".Other.velmora-abcdefgh");
    const Tree old_tree = tree(target);

    auto target_folder = platform::FolderHandle::open(target);
    ASSERT_TRUE(target_folder);
    auto live = ExtractStaging::make(target, *target_folder);
    ASSERT_TRUE(live);
    ExtractStaging::finish_interrupted(target);

    std::set<std::string> beside;
    for (auto& item : fs::directory_iterator(dir.path()))
        beside.insert(item.path().filename().string());
    EXPECT_FALSE(beside.contains(".App.velmora-abcdefgh")) << "swept";
    EXPECT_EQ(beside.size(), 4u) << "the live staging folder, two that are not ours, the target";
    EXPECT_TRUE(beside.contains(".App.velmora-notours") && beside.contains(".Other.velmora-abcdefgh"));
    EXPECT_EQ(tree(target), old_tree);
}

} // namespace velmora
