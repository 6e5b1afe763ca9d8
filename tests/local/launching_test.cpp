#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "downloader/download_registry.h"
#include "local/installed_records.h"
#include "local/local_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

TEST(InstallMsi, StartsTheInstallerOnTheDownloadedFile)
{
    TempHome home;
    home.stand_in("wine");
    AppState state;
    auto package = home.download_folder() / "fooedit-1.0.zip";
    {
        DownloadTask task;
        task.id = "fooedit-1";
        task.product_id = "fooedit";
        task.path = package;
        task.state = TaskState::failed; // the state is not looked at
        register_task(state.downloads, task);
    }
    EXPECT_EQ(call_with(state, "install_msi", {{"downloadId", "nope"}}), "error: 找不到该下载记录，请重新下载");
    EXPECT_EQ(call_with(state, "install_msi", {{"downloadId", "fooedit-1"}}),
        "error: 安装包不存在，可能已被清理，请重新下载");
    write_file(package, "not an installer package");
    EXPECT_EQ(call_with(state, "install_msi", {{"downloadId", "fooedit-1"}}), "true");
    EXPECT_EQ(home.started(), "wine <msiexec> </i> <" + package.string() + ">\n");

    fs::remove(home.bin() / "wine");
    ScopedEnv bare_path("PATH", home.bin().string());
    EXPECT_EQ(call_with(state, "install_msi", {{"downloadId", "fooedit-1"}}),
        "error: 调起安装向导失败：No such file or directory");
}

// The command answers while the installer still runs; its exit code comes after, as an event.
TEST(InstallMsi, TheInstallersEndIsAnEventAfterTheAnswer)
{
    TempHome home;
    auto go = home.root() / "go";
    write_file(home.bin() / "wine", "#!/bin/sh\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\nexit 7\n");
    fs::permissions(home.bin() / "wine", fs::perms::owner_all);
    AppState state;
    auto package = home.download_folder() / "fooedit-1.0.msi";
    write_file(package, "an installer package");
    {
        DownloadTask task;
        task.id = "fooedit-1";
        task.product_id = "fooedit";
        task.path = package;
        task.state = TaskState::done;
        register_task(state.downloads, task);
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> events;
    CommandEnv env{state,
        [&](std::string_view name, const Json& payload) {
            std::lock_guard guard(lock);
            events.push_back(std::string(name) + " " + dump_compact(payload));
            arrived.notify_all();
        },
        {}, {}};
    auto answer = run_command("install_msi", {{"downloadId", "fooedit-1"}}, env);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(dump_compact(answer.value), "true");
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(events.empty()) << "the installer is still running";
    }
    write_file(go, "");
    std::unique_lock wait(lock);
    ASSERT_TRUE(arrived.wait_for(wait, std::chrono::seconds(60), [&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{R"(install://ended {"downloadId":"fooedit-1","exitCode":7})"});
}

TEST(LaunchApp, StartsTheExecutableOrSaysWhy)
{
    TempHome home;
    home.stand_in("wine");
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}, {"quux", "Quux"}});
    auto exe = home.root() / "apps" / "Foo Editor.exe";
    write_file(exe, "MZ");
    ASSERT_TRUE(save_installed_records({{"fooedit", "1.0", exe.parent_path().string(), exe.string(), "", "github"},
        {"quux", "1.0", std::nullopt, (home.root() / "gone.exe").string(), "", "github"}}));
    write_system_reg(home, {{"Bar", {{"DisplayName", "Bar Paint"}}}});

    EXPECT_EQ(call("launch_app", {{"productId", "fooedit"}}), "true");
    EXPECT_EQ(home.started(), "wine <" + exe.string() + ">\n");
    EXPECT_EQ(call("launch_app", {{"productId", "FOOEDIT"}}), "error: 本机没有找到这个软件，请先安装");
    EXPECT_EQ(
        call("launch_app", {{"productId", "barpaint"}}), "error: 没有记录到可执行文件路径，请在「已安装」里重装一次");
    EXPECT_EQ(call("launch_app", {{"productId", "quux"}}), "error: 可执行文件已不存在，可能被移动或删除，请重装");
}

TEST(UninstallApp, RunsTheUninstallerOrForgetsTheRecords)
{
    TempHome home;
    home.stand_in("wine");
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}});
    auto portable = home.root() / "portable";
    write_file(portable / "barpaint.exe", "MZ");
    ASSERT_TRUE(save_installed_records({{"fooedit", "1.0", std::nullopt, std::nullopt, "", "github"},
        {"barpaint", "2.0", portable.string(), (portable / "barpaint.exe").string(), "", "github"},
        {"barpaint", "2.1", std::nullopt, std::nullopt, "", "github"}}));
    const std::string line = "\"C:\\Program Files\\Foo\\unins000.exe\" /SILENT & del C:\\x";
    write_system_reg(home, {{"Foo", {{"DisplayName", "Foo Editor"}, {"UninstallString", line}}}});

    // Both a record and an uninstall entry: the uninstaller starts and the record stays.
    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}}), "true");
    EXPECT_EQ(home.started(), "wine <cmd> </C> <%VELMORA_COMMAND_LINE%> VELMORA_COMMAND_LINE=<" + line + ">\n");
    EXPECT_EQ(load_installed_records().size(), 3u);

    // Portable: every record of it goes, its files stay.
    EXPECT_EQ(call("uninstall_app", {{"productId", "barpaint"}}), "false");
    auto records = load_installed_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].product_id, "fooedit");
    EXPECT_TRUE(fs::exists(portable / "barpaint.exe"));

    // Nothing at all: the file is rewritten as it was (and made when it was missing).
    fs::remove(home.data_folder() / "installed.json");
    EXPECT_EQ(call("uninstall_app", {{"productId", "ghost"}}), "false");
    EXPECT_EQ(read_file(home.data_folder() / "installed.json"), "{\n  \"schemaVersion\": 1,\n  \"apps\": []\n}");
}

TEST(OpenFolderAndUrl, HandOverToTheDesktop)
{
    TempHome home;
    home.stand_in("xdg-open");
    home.stand_in("dbus-send", 1);
    auto folder = home.root() / "apps";
    write_file(folder / "a.exe", "MZ");

    EXPECT_EQ(call("open_folder", {{"path", folder.string()}}), "true");
    EXPECT_EQ(home.started(), "xdg-open <" + folder.string() + ">\n");
    fs::remove(home.start_log());
    EXPECT_EQ(call("open_folder", {{"path", (folder / "a.exe").string()}}), "true");
    EXPECT_NE(home.started(2).find("\nxdg-open <" + folder.string() + ">\n"), std::string::npos);
    EXPECT_EQ(
        call("open_folder", {{"path", (folder / "missing").string()}}), "error: 文件夹不存在，可能已被移动或删除");
    fs::remove(home.start_log());

    EXPECT_EQ(call("open_url", {{"url", "  https://liros.studio/a?x=1&y=2 \n"}}), "true");
    EXPECT_EQ(home.started(), "xdg-open <https://liros.studio/a?x=1&y=2>\n");
    for (auto url : {"HTTPS://liros.studio", "file:///etc/passwd", "-h", "", "ftp://x"})
        EXPECT_EQ(call("open_url", {{"url", url}}), "error: 只支持打开 http / https 链接") << url;

    ScopedEnv no_programs("PATH", (home.root() / "nothing").string());
    EXPECT_EQ(call("open_url", {{"url", "http://x"}}), "error: 打开链接失败：No such file or directory");
    EXPECT_EQ(call("open_folder", {{"path", folder.string()}}), "error: 打开资源管理器失败：No such file or directory");
}

TEST(CreateShortcuts, MenuAndDesktopEntriesWithMessagesInOrder)
{
    TempHome home;
    write_catalog_cache(home, {{"fooedit", "Foo/Editor"}});
    auto target = home.root() / "apps" / "foo";
    write_file(target / "other.exe", "MZ");
    write_file(target / "fooedit.exe", "MZ");
    auto args = [&](bool menu, bool desktop, bool taskbar, std::string product = "fooedit") {
        return Json{{"productId", product}, {"targetDir", target.string()}, {"startMenu", menu}, {"desktop", desktop},
            {"taskbar", taskbar}};
    };

    EXPECT_EQ(call("create_shortcuts", args(false, false, false)),
        R"({"startMenu":false,"desktop":false,"taskbar":false,"messages":[]})");
    EXPECT_EQ(call("create_shortcuts", args(true, true, true)),
        R"({"startMenu":true,"desktop":true,"taskbar":false,"messages":["任务栏快捷方式创建失败：Linux 桌面没有通用的固定到任务栏方式，可在开始菜单里找到它后手动固定"]})");
    // The name from the catalog cannot lead the file out of its folder.
    auto menu_entry = home.root() / ".local" / "share" / "applications" / "Liros工作室" / "Foo_Editor.desktop";
    auto entry = read_file(menu_entry).value_or("");
    EXPECT_NE(entry.find("\nName=Foo/Editor\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("wine " + (target / "fooedit.exe").string() + "\n"), std::string::npos) << entry;
    EXPECT_TRUE(fs::exists(home.root() / "Desktop" / "Foo_Editor.desktop"));
    // Again: the entries are replaced.
    EXPECT_EQ(call("create_shortcuts", args(true, true, false)),
        R"({"startMenu":true,"desktop":true,"taskbar":false,"messages":[]})");

    // A product missing from the catalog is named after its id.
    write_file(target / "newtool.exe", "MZ");
    EXPECT_EQ(call("create_shortcuts", args(false, true, false, "newtool")),
        R"({"startMenu":false,"desktop":true,"taskbar":false,"messages":[]})");
    EXPECT_TRUE(fs::exists(home.root() / "Desktop" / "newtool.desktop"));

    // Menu and desktop failing: both messages, in order.
    fs::remove_all(home.root() / ".local" / "share" / "applications");
    fs::remove_all(home.root() / "Desktop");
    write_file(home.root() / ".local" / "share" / "applications", "in the way");
    write_file(home.root() / "Desktop", "in the way");
    EXPECT_EQ(call("create_shortcuts", args(true, true, false)),
        R"({"startMenu":false,"desktop":false,"taskbar":false,"messages":["开始菜单快捷方式创建失败","桌面快捷方式创建失败"]})");

    EXPECT_EQ(call("create_shortcuts",
                  Json{{"productId", "x"}, {"targetDir", (target / "none").string()}, {"startMenu", true},
                      {"desktop", false}, {"taskbar", false}}),
        "error: 安装目录不存在，请重新安装");
    auto empty = home.root() / "empty";
    fs::create_directories(empty);
    EXPECT_EQ(call("create_shortcuts",
                  Json{{"productId", "x"}, {"targetDir", empty.string()}, {"startMenu", true}, {"desktop", false},
                      {"taskbar", false}}),
        "error: 在安装目录里没有找到主程序，无法创建快捷方式");
}

} // namespace
} // namespace velmora
