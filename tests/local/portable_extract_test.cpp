#include <gtest/gtest.h>

#include "downloader/download_registry.h"
#include "helpers/child_process.h"
#include "helpers/test_server.h"
#include "local/local_fixture.h"
#include "platform/pe_fixture.h"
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

// Reads the file afresh on each call, so a second extraction is seen. Text that does not parse
// gives a null Json, whose size is 0: the callers' size assertion then fails before they index
// apps[0].
Json installed_apps(const TempHome& home)
{
    auto file = parse_json(read_file(home.data_folder() / "installed.json").value_or(""));
    return file ? (*file)["apps"] : Json();
}

// Returns the reply as plain text: "true" on success, or "error: " and the message.
std::string extract(AppState& state, const std::string& id, const std::string& target)
{
    return call_with(state, "extract_portable", {{"downloadId", id}, {"targetDir", target}});
}

// A repository snapshot: everything under one top folder, the executable with a version.
fs::path snapshot_package(const TempHome& home)
{
    auto exe = home.root() / "build/Foo Editor.exe";
    fs::create_directories(exe.parent_path());
    make_windows_exe(exe, version_resource("2.4.1"));
    ZipWriter writer;
    // A stored entry with a trailing slash and no content is a folder entry.
    writer.add(ZipWriter::stored("Foo-2.4.1/", ""));
    writer.add(ZipWriter::stored("Foo-2.4.1/Foo Editor.exe", read_file(exe).value_or("")));
    writer.add(ZipWriter::stored("Foo-2.4.1/docs/readme.txt", "read me"));
    auto package = home.root() / "local/Velmora/downloads/fooedit-2.4.1.zip";
    fs::create_directories(package.parent_path());
    writer.write(package);
    return package;
}

TEST(ExtractPortable, UnpacksFindsTheExecutableAndRecordsTheProduct)
{
    TempHome home;
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}});
    AppState state;
    register_download(state, "fooedit-1", "fooedit", snapshot_package(home));
    auto target = home.root() / "apps/Foo";

    ASSERT_EQ(extract(state, "fooedit-1", target.string()), "true");
    EXPECT_EQ(read_file(target / "Foo-2.4.1/docs/readme.txt"), "read me");
    Json apps = installed_apps(home);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]["productId"], "fooedit");
    EXPECT_EQ(apps[0]["version"], "2.4.1");
    // The location recorded is the folder that was asked for, not the package's top folder inside
    // it. The executable's path does include that top folder.
    EXPECT_EQ(apps[0]["installLocation"], target.string());
    EXPECT_EQ(apps[0]["executable"], (target / "Foo-2.4.1/Foo Editor.exe").string());
    // "YYYY-MM-DDTHH:MM:SSZ", checked without std::regex, which GCC 12 warns about under the sanitizers.
    std::string stamp = apps[0]["installedAt"].get<std::string>();
    // Digits become 'd' and the rest stays, so a time part of "T08:15:30Z" turns into
    // "Tdd:dd:ddZ". One comparison then checks length, separators and digit positions.
    std::string shape = stamp;
    for (auto& c : shape)
        c = c >= '0' && c <= '9' ? 'd' : c;
    EXPECT_EQ(shape, "dddd-dd-ddTdd:dd:ddZ") << stamp;
    EXPECT_EQ(apps[0]["channel"], "github");

    // Again over the same folder: files overwritten, the one record replaced.
    write_file(target / "Foo-2.4.1/docs/readme.txt", "changed by hand");
    // The same id works a second time, so the first extraction must leave both the task and its
    // package in place.
    ASSERT_EQ(extract(state, "fooedit-1", target.string()), "true");
    EXPECT_EQ(read_file(target / "Foo-2.4.1/docs/readme.txt"), "read me");
    EXPECT_EQ(installed_apps(home).size(), 1u);
}

// A package with nothing to start is still a success: it is recorded with a null executable and an
// empty version.
TEST(ExtractPortable, PackageWithoutExecutableIsRecordedWithoutOne)
{
    TempHome home; // no catalog cache: the product id stands in for the name
    AppState state;
    ZipWriter writer;
    writer.add(ZipWriter::stored("notes.txt", "no program here"));
    auto package = home.root() / "barkit.zip";
    writer.write(package);
    register_download(state, "barkit-1", "barkit", package);
    // Trailing blanks are part of the folder name.
    auto target = (home.root() / "Bar Kit  ").string();

    ASSERT_EQ(extract(state, "barkit-1", target), "true");
    // Read through the untrimmed path: had the command cut the blanks, the file would be in "Bar
    // Kit" and this read would miss it.
    EXPECT_EQ(read_file(fs::path(target) / "notes.txt"), "no program here");
    Json apps = installed_apps(home);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]["installLocation"], target);
    EXPECT_TRUE(apps[0]["executable"].is_null());
    EXPECT_EQ(apps[0]["version"], "");
}

TEST(ExtractPortable, FailuresBeforeAndDuringTheUnpacking)
{
    TempHome home;
    AppState state;
    write_file(home.root() / "a-file", "in the way");
    register_download(state, "gone-1", "gone", home.root() / "deleted.zip");

    ZipWriter writer;
    writer.add(ZipWriter::stored("first.txt", "whole, but not alone"));
    auto secret = ZipWriter::stored("secret.txt", "xxxxxxxxxxxxxxxx");
    secret.flags = 1;
    writer.add(secret);
    writer.add(ZipWriter::stored("never.txt", "not reached"));
    auto package = home.root() / "locked.zip";
    writer.write(package);
    register_download(state, "locked-1", "locked", package);
    write_file(home.root() / "plain.zip", "no archive");
    register_download(state, "plain-1", "plain", home.root() / "plain.zip");
    // Every name unsafe or empty: nothing at all would be written.
    ZipWriter unsafe;
    for (const char* name : {"../evil.exe", "/abs/evil.exe", "C:\\evil.exe", "", "./"})
        unsafe.add(ZipWriter::stored(name, "x"));
    unsafe.write(home.root() / "unsafe.zip");
    register_download(state, "unsafe-1", "unsafe", home.root() / "unsafe.zip");
    auto target = home.root() / "out";

    EXPECT_EQ(extract(state, "nope", target.string()), "error: 找不到该下载记录，请重新下载");
    EXPECT_EQ(extract(state, "gone-1", target.string()), "error: 免安装包不存在，可能已被清理，请重新下载");
    EXPECT_EQ(extract(state, "locked-1", " \t "), "error: 请先选择一个解压目标文件夹");
    EXPECT_EQ(
        extract(state, "locked-1", (home.root() / "a-file/sub").string()).rfind("error: 创建目标文件夹失败：", 0), 0u);
    EXPECT_EQ(extract(state, "plain-1", target.string()).rfind("error: 不是有效的 zip 免安装包：", 0), 0u);
    EXPECT_EQ(
        extract(state, "locked-1", target.string()), "error: 读取压缩包条目失败：Password required to decrypt file");
    EXPECT_EQ(
        extract(state, "unsafe-1", target.string()), "error: 免安装包里没有可以解压的文件（条目名称都为空或不安全）");
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_FALSE(fs::exists(target / "first.txt")) << "nothing reaches the target from a failed extraction";
    EXPECT_FALSE(fs::exists(target / "never.txt"));
    EXPECT_FALSE(fs::exists(home.data_folder() / "installed.json"));
}

// The target is a small file system of its own, too small for what the archive unpacks to: the
// real program (`velmora bridge`) downloads the package from a loopback server and is told so
// before it writes anything. The tmpfs lives in a mount namespace of its own.
TEST(ExtractPortable, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    if (!test::can_mount_private_tmpfs())
        GTEST_SKIP() << "mounting a tmpfs needs root and mount namespaces";
    TempHome home;
    auto work = home.root() / "work";
    // 8 MiB of zeros, a few kilobytes deflated.
    ASSERT_TRUE(ziptest::python_archive(work / "big.zip",
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('Big/zeros.bin', bytes(8 * 1024 * 1024))\n"));
    // Declared before the server, whose handler holds it by reference, so it outlives the server.
    auto package = read_file(work / "big.zip").value();
    TestServer files([&](const RecordedRequest&) {
        Reply reply;
        reply.body = package;
        return reply;
    });
    // The driver sends one JSON message per line and drops output lines until one fits. Replies
    // are matched by id, and the download's end by a payload with its downloadId and a state other
    // than "running". Extraction is asked for only after that. Closing stdin before wait() lets
    // the bridge see the end of its input.
    write_file(work / "drive.py", R"(import json, subprocess, sys
velmora, url, target = sys.argv[1:4]
bridge = subprocess.Popen([velmora, "bridge"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
def send(message):
    bridge.stdin.write(json.dumps(message) + "\n")
    bridge.stdin.flush()
def until(test):
    for line in bridge.stdout:
        message = json.loads(line)
        if test(message):
            return message
send({"id": 1, "cmd": "start_custom_download", "args": {"url": url}})
download = until(lambda m: m.get("id") == 1)["ok"]["downloadId"]
until(lambda m: m.get("payload", {}).get("downloadId") == download and m["payload"]["state"] != "running")
send({"id": 2, "cmd": "extract_portable", "args": {"downloadId": download, "targetDir": target}})
print(json.dumps(until(lambda m: m.get("id") == 2), ensure_ascii=False))
bridge.stdin.close()
bridge.wait()
)");
    auto drive = work / "small";
    fs::create_directories(drive);
    // The arguments are $1 the mount point, $2 the work folder, $3 the program and $4 the URL. A
    // failed mount ends with code 90, so the driver never runs on the ordinary disk. The last
    // command is ls, whose exit code becomes the script's, so a failing driver shows in the output
    // and not in the code.
    write_script(work / "inside",
        "mount -t tmpfs -o size=5m tmpfs \"$1\" || exit 90\necho mine > \"$1/notes.txt\"\n"
        "python3 \"$2/drive.py\" \"$3\" \"$4\" \"$1\"\nls -A \"$1\"\n");
    auto run = run_program({"unshare", "-m", (work / "inside").string(), drive.string(), work.string(), VELMORA_BINARY,
        files.url("/Big-1.0.zip")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Two lines: the reply to request 2, then the listing. notes.txt takes a little of the 5 MiB,
    // so less than 5 MiB is free and the message says 4 MB. Any partly unpacked file or leftover
    // folder would appear beside notes.txt.
    EXPECT_EQ(run.out, "{\"id\": 2, \"err\": \"磁盘空间不足：解压需要 9 MB，目标磁盘只剩 4 MB\"}\nnotes.txt\n");
}

// A catalog name that climbs ("../evil") names no file outside the target: the program found and
// recorded (and so the one launch_app would start) is the package's own.
TEST(ExtractPortable, ACatalogNameNeverLeadsOutOfTheTarget)
{
    TempHome home;
    write_catalog_cache(home, {{"fooedit", "../evil"}});
    AppState state;
    // The target is "apps" in the same folder, so "../evil" plus ".exe" taken from the target
    // would name exactly this file. It has to exist, or a lookup that climbed would find nothing
    // and the test would prove nothing.
    write_file(home.root() / "evil.exe", "MZ not ours");
    ZipWriter writer;
    writer.add(ZipWriter::stored("tool.exe", "MZ"));
    auto package = home.root() / "fooedit.zip";
    writer.write(package);
    register_download(state, "fooedit-1", "fooedit", package);
    auto target = home.root() / "apps";

    ASSERT_EQ(extract(state, "fooedit-1", target.string()), "true");
    Json apps = installed_apps(home);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0]["executable"], (target / "tool.exe").string());
}

} // namespace
} // namespace velmora
