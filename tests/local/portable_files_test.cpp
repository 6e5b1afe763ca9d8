#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "downloader/download_registry.h"
#include "helpers/child_process.h"
#include "helpers/test_platform.h"
#include "local/local_fixture.h"
#include "zip/zip_test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;
using ziptest::ZipWriter;

void register_download(AppState& state, const std::string& id, const std::string& product, const fs::path& path)
{
    DownloadTask task;
    task.id = id;
    task.product_id = product;
    task.channel = "github";
    task.path = path;
    task.state = TaskState::done;
    register_task(state.downloads, task);
}

// The package of fooedit: its program, a folder of documents, a folder of data.
fs::path foo_package(const TempHome& home)
{
    ZipWriter writer;
    writer.add(ZipWriter::stored("fooedit.exe", "MZ program"));
    writer.add(ZipWriter::stored("docs/", ""));
    writer.add(ZipWriter::stored("docs/readme.txt", "read me"));
    writer.add(ZipWriter::stored("data/x.txt", "ours"));
    auto package = home.download_folder() / "fooedit-1.0.zip";
    fs::create_directories(package.parent_path());
    writer.write(package);
    return package;
}

// Polls a condition, up to a bound that holds on a busy machine.
template<typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

Json entry_of(const std::string& list, const std::string& product)
{
    auto apps = parse_json(list);
    if (apps && apps->is_array()) {
        for (auto& app : *apps) {
            if (app["productId"] == product)
                return app;
        }
    }
    return Json();
}

} // namespace

// What the extraction unpacked and the shortcuts made are recorded, shown with the entry, and
// removed on request: nothing the user added, nothing reached through a link, the folder only
// once it is empty. Without the request the files stay, as before.
TEST(PortableFiles, AnUninstallThatRemovesFilesTakesOnlyWhatVelmoraPutThere)
{
    TempHome home;
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"bartool", "Bar Tool"}});
    AppState state;
    register_download(state, "fooedit-1", "fooedit", foo_package(home));
    register_download(state, "bartool-1", "bartool", foo_package(home));
    auto target = home.root() / "apps" / "Foo";
    auto bar = home.root() / "apps" / "Bar";
    ASSERT_EQ(
        call_with(state, "extract_portable", {{"downloadId", "fooedit-1"}, {"targetDir", target.string()}}), "true");
    ASSERT_EQ(call_with(state, "extract_portable", {{"downloadId", "bartool-1"}, {"targetDir", bar.string()}}), "true");
    EXPECT_EQ(dump_compact(entry_of(call("list_installed"), "fooedit")["unpacked"]),
        R"({"files":3,"bytes":21,"shortcuts":0})");

    if (!on_windows) {
        ASSERT_EQ(call("create_shortcuts",
                      {{"productId", "fooedit"}, {"targetDir", target.string()}, {"startMenu", true}, {"desktop", true},
                          {"taskbar", false}}),
            R"({"startMenu":true,"desktop":true,"taskbar":false,"messages":[]})");
        EXPECT_EQ(entry_of(call("list_installed"), "fooedit")["unpacked"]["shortcuts"], 2);
        EXPECT_TRUE(fs::exists(home.root() / ".local/share/applications/Liros工作室/Foo Editor.desktop"));
        EXPECT_TRUE(fs::exists(home.root() / "Desktop" / "Foo Editor.desktop"));
        // The user put a link where a folder of ours was: what is behind it is not ours.
        write_file(home.root() / "elsewhere" / "x.txt", "the user's, elsewhere");
        fs::remove_all(target / "data");
        fs::create_directory_symlink(home.root() / "elsewhere", target / "data");
    }
    write_file(target / "docs" / "mine.txt", "the user's own");

    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}, {"removeFiles", "yes"}}),
        "error: invalid args `removeFiles` for command `uninstall_app`: invalid type: string \"yes\", expected a "
        "boolean");
    EXPECT_TRUE(fs::exists(target / "fooedit.exe")) << "a refused request changes nothing";
    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}, {"removeFiles", true}}), "false");
    EXPECT_FALSE(fs::exists(target / "fooedit.exe"));
    EXPECT_FALSE(fs::exists(target / "docs" / "readme.txt"));
    EXPECT_EQ(read_file(target / "docs" / "mine.txt"), "the user's own");
    if (!on_windows) {
        EXPECT_EQ(read_file(home.root() / "elsewhere" / "x.txt"), "the user's, elsewhere");
        EXPECT_FALSE(fs::exists(home.root() / ".local/share/applications/Liros工作室/Foo Editor.desktop"));
        EXPECT_FALSE(fs::exists(home.root() / "Desktop" / "Foo Editor.desktop"));
    }
    EXPECT_TRUE(entry_of(call("list_installed"), "fooedit").is_null());

    // Without the request only the record goes; with it, a folder left empty goes too.
    EXPECT_EQ(call("uninstall_app", {{"productId", "bartool"}}), "false");
    EXPECT_EQ(read_file(bar / "docs" / "readme.txt"), "read me");
    ASSERT_EQ(call_with(state, "extract_portable", {{"downloadId", "bartool-1"}, {"targetDir", bar.string()}}), "true");
    EXPECT_EQ(call("uninstall_app", {{"productId", "bartool"}, {"removeFiles", true}}), "false");
    EXPECT_FALSE(fs::exists(bar));
}

// A program running from the product's folder is seen (only when asked), and the product's files
// are then neither replaced nor removed.
// The running product is a POSIX program started by a shell and ended by a signal.
#if !VELMORA_TESTS_ON_WINDOWS
TEST(RunningProducts, SeenWhenAskedAndItsFilesAreLeftAlone)
{
    TempHome home;
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"bartool", "Bar Tool"}});
    AppState state;
    register_download(state, "fooedit-1", "fooedit", foo_package(home));
    auto target = home.root() / "apps" / "Foo";
    ASSERT_EQ(
        call_with(state, "extract_portable", {{"downloadId", "fooedit-1"}, {"targetDir", target.string()}}), "true");
    write_file(home.data_folder() / "installed.json",
        R"({"schemaVersion":1,"apps":[)"
        R"({"productId":"fooedit","version":"","installLocation":")"
            + target.string()
            + R"(","executable":null},)"
              R"({"productId":"bartool","version":"","installLocation":")"
            + (home.root() / "apps" / "Bar").string() + R"(","executable":null}]})");
    EXPECT_FALSE(entry_of(call("list_installed"), "fooedit").contains("running")) << "no process scan unasked";

    fs::create_directories(target / "bin");
    fs::copy_file("/bin/sleep", target / "bin" / "sleeper");
    auto started
        = run_program({"sh", "-c", "'" + (target / "bin" / "sleeper").string() + "' 600 >/dev/null 2>&1 & echo $!"});
    int pid = std::stoi(started.out);
    auto running = [&](const std::string& product) {
        return entry_of(call("list_installed", {{"checkRunning", true}}), product)["running"];
    };
    // Until the shell's child has become the program.
    ASSERT_TRUE(eventually([&] { return running("fooedit") == true; }));
    EXPECT_EQ(running("bartool"), false);
    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}, {"removeFiles", true}}),
        "error: 「Foo Editor」正在运行，请先关闭它再继续");
    EXPECT_EQ(call_with(state, "extract_portable", {{"downloadId", "fooedit-1"}, {"targetDir", target.string()}}),
        "error: 「Foo Editor」正在运行，请先关闭它再继续");
    EXPECT_TRUE(fs::exists(target / "fooedit.exe"));
    EXPECT_FALSE(entry_of(call("list_installed"), "fooedit").is_null()) << "the record stays";
    {
        CommandEnv env{state, {}, {}, {}};
        auto refused = run_command("uninstall_app", {{"productId", "fooedit"}, {"removeFiles", true}}, env);
        EXPECT_EQ(refused.cause.kind, ErrorKind::in_use);
    }

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(eventually([&] { return running("fooedit") == false; }));
    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}, {"removeFiles", true}}), "false");
    EXPECT_FALSE(fs::exists(target / "fooedit.exe"));
}

#endif

} // namespace velmora
