#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "helpers/temp_home.h"
#include "helpers/test_files.h"
#include "platform/process.h"

// The helper and what it leaves behind are POSIX shell processes.
#if !VELMORA_TESTS_ON_WINDOWS
namespace velmora {
namespace {

using namespace velmora::test;
namespace fs = std::filesystem;

// Polls for a file, up to a bound that holds on a busy machine.
bool appears(const fs::path& file)
{
    for (int i = 0; i < 6000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(file);
}

} // namespace

// A helper's output is read for as long as the helper runs, however long; once it has exited, a
// process it left behind holding the pipe (as a folder dialog's file manager does) does not keep
// the caller waiting, and what the helper wrote is all there.
TEST(HelperOutput, ReadWhileTheHelperRunsNotWhileWhatItLeftBehindDoes)
{
    TempHome home;
    auto started = home.root() / "started", go = home.root() / "go", pid_file = home.root() / "left.pid";

    std::optional<Result<platform::CapturedRun>> slow;
    std::thread caller([&] {
        slow = platform::run_captured({"sh", "-c",
            "echo early; : > '" + started.string() + "'; while [ ! -e '" + go.string()
                + "' ]; do sleep 0.05; done; echo late"});
    });
    ASSERT_TRUE(appears(started));
    // Longer than the helper is waited for after its exit: a helper still running is read on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    write_file(go, "");
    caller.join();
    ASSERT_TRUE(slow && *slow);
    EXPECT_EQ((*slow)->output, "early\nlate\n");

    auto left = platform::run_captured(
        {"sh", "-c", "echo chosen; sleep 600 & echo $! > '" + pid_file.string() + "'; exit 3"});
    auto pid = read_file(pid_file);
    if (pid)
        ::kill(std::stoi(*pid), SIGKILL);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->output, "chosen\n");
    EXPECT_EQ(left->exit_code, 3);
}

} // namespace velmora
#endif
