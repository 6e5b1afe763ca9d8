#include <gtest/gtest.h>
#include <thread>

#include "helpers/affinity.h"
#include "helpers/temp_home.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace velmora {
namespace {

using namespace velmora::test;
namespace fs = std::filesystem;

TEST(StartProcess, WindowsExecutablesAndSystemProgramsGoThroughWine)
{
    TempHome home;
    home.stand_in("wine");
    write_file(home.root() / "apps" / "Foo Editor.exe", "MZ\x90");

    ASSERT_TRUE(platform::start_program(home.root() / "apps" / "Foo Editor.exe"));
    EXPECT_EQ(home.started(1), "wine <" + (home.root() / "apps" / "Foo Editor.exe").string() + ">\n");
    fs::remove(home.start_log());

    // An .msi file is not a program itself, so it is handed to msiexec, and its path with spaces
    // stays one argument.
    ASSERT_TRUE(platform::start_installer("/tmp/pkg dir/Foo 1.0.msi"));
    EXPECT_EQ(home.started(1), "wine <msiexec> </i> </tmp/pkg dir/Foo 1.0.msi>\n");
    fs::remove(home.start_log());

    // The uninstall string is data: quotes, ampersands and semicolons reach cmd unchanged, through
    // a variable that cmd expands before it reads the line (Wine would quote an argument again).
    std::string line = "\"C:\\Foo\\unins000.exe\" /SILENT & echo $(id); rm -rf ~";
    ASSERT_TRUE(platform::start_command_line(line));
    // The line shows up only as the value of the variable; the arguments hold just its name
    // between percent signs.
    EXPECT_EQ(home.started(1), "wine <cmd> </C> <%VELMORA_COMMAND_LINE%> VELMORA_COMMAND_LINE=<" + line + ">\n");
}

TEST(StartProcess, NativeProgramsRunDirectlyInTheirFolder)
{
    TempHome home;
    auto tool = home.root() / "apps" / "tool";
    // The script reports how many arguments it got and the folder it runs in, so "0|" means none
    // and "1|" shows that "a b" was not split.
    write_file(tool, "#!/bin/sh\n{ printf '%s|' \"$#\"; pwd; } > '" + home.start_log().string() + "'\n");
    fs::permissions(tool, fs::perms::owner_all);

    ASSERT_TRUE(platform::start_program(tool));
    // With no folder given, the child keeps the working directory of the test; the call below
    // names one.
    EXPECT_EQ(home.started(1), "0|" + fs::current_path().string() + "\n");
    fs::remove(home.start_log());
    ASSERT_TRUE(platform::start_detached({tool.string(), "a b"}, home.root() / "apps"));
    EXPECT_EQ(home.started(1), "1|" + (home.root() / "apps").string() + "\n");

    // The failure to start comes back to the caller as an error, although the child is detached.
    auto missing = platform::start_detached({"velmora-no-such-program"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory");
    // The file exists but has no execute permission, which gives a different error from a missing
    // one.
    write_file(home.root() / "plain", "not executable");
    auto refused = platform::start_program(home.root() / "plain");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Permission denied");
}

TEST(ShellOpen, SelectsFilesThroughTheFileManagerAndFallsBackToTheFolder)
{
    TempHome home;
    home.stand_in("dbus-send");
    home.stand_in("xdg-open");
    auto file = home.root() / "my, files" / "Foo 编辑器.exe";
    write_file(file, "MZ");

    ASSERT_TRUE(platform::show_file_in_file_manager(file));
    // Slashes stay, and the other special characters become their UTF-8 bytes in percent form. The
    // comma has to be encoded, as dbus-send splits an array argument at commas.
    auto uri = "file://" + home.root().string() + "/my%2C%20files/Foo%20%E7%BC%96%E8%BE%91%E5%99%A8.exe";
    EXPECT_EQ(home.started(1),
        "dbus-send <--session> <--print-reply> <--reply-timeout=5000> <--dest=org.freedesktop.FileManager1> "
        "</org/freedesktop/FileManager1> <org.freedesktop.FileManager1.ShowItems> <array:string:"
            + uri + "> <string:>\n");
    fs::remove(home.start_log());

    home.stand_in("dbus-send", 1); // no file manager answers on the bus
    ASSERT_TRUE(platform::show_file_in_file_manager(file));
    // Two starts are expected: the bus call is tried first, and its exit status of 1 leads to
    // xdg-open with the parent folder, as it cannot select a file.
    EXPECT_EQ(home.started(2),
        "dbus-send <--session> <--print-reply> <--reply-timeout=5000> "
        "<--dest=org.freedesktop.FileManager1> </org/freedesktop/FileManager1> "
        "<org.freedesktop.FileManager1.ShowItems> <array:string:"
            + uri + "> <string:>\nxdg-open <" + file.parent_path().string() + ">\n");
}

TEST(ShellOpen, FoldersAndLinksGoToTheDefaultHandlerAsData)
{
    TempHome home;
    home.stand_in("xdg-open");
    // The path is normalized before it is handed over: "a folder/../b" becomes "b", though neither
    // folder exists.
    ASSERT_TRUE(platform::open_folder_in_file_manager(home.root() / "a folder" / ".." / "b"));
    EXPECT_EQ(home.started(1), "xdg-open <" + (home.root() / "b").string() + ">\n");
    fs::remove(home.start_log());
    // The link arrives as one argument with & and $(id) intact, so no shell has interpreted it.
    ASSERT_TRUE(platform::open_web_link("https://example.invalid/a?x=1&y=$(id)"));
    EXPECT_EQ(home.started(1), "xdg-open <https://example.invalid/a?x=1&y=$(id)>\n");
}

TEST(ProcessClock, CountsFromThisProcessStartInStepWithTheClock)
{
    using namespace std::chrono_literals;
    using clock = std::chrono::steady_clock;
    // Each reading lies between two clock values. The difference of the readings is therefore at
    // least s2 - s1, about the 50 ms slept, and at most s3 - s0, with 1 ms of slack either way.
    auto s0 = clock::now();
    auto before = platform::time_since_process_start();
    auto s1 = clock::now();
    std::this_thread::sleep_for(50ms);
    auto s2 = clock::now();
    auto after = platform::time_since_process_start();
    auto s3 = clock::now();
    EXPECT_GT(before, 0ns);
    // Both read the same recorded start: their difference is the clock's, between the reads.
    EXPECT_GE(after - before, s2 - s1 - 1ms);
    EXPECT_LE(after - before, s3 - s0 + 1ms);
}

TEST(UsableCores, AreTheOnesTheAffinityAllows)
{
    size_t narrowed = 0;
    // The cores are counted while the thread is limited to one. The last check then shows that the
    // count follows the affinity back to its earlier value and was not remembered.
    size_t before = test::with_one_core([&] { narrowed = platform::usable_cores(); });
    ASSERT_GT(before, 0u);
    EXPECT_EQ(narrowed, 1u);
    EXPECT_EQ(platform::usable_cores(), before);
}

} // namespace
} // namespace velmora
