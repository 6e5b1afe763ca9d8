#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "helpers/child_process.h"
#include "helpers/temp_home.h"

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

const std::string block_begin = "# Velmora GitHub Begin\r\n";
const std::string block_end = "# Velmora GitHub End\r\n";

// The lines are spelled out instead of taken from the code under test, so a change in the block
// format shows up as a mismatch.
std::string block(const std::string& ip)
{
    return block_begin + ip + " github.com\r\n" + ip + " api.github.com\r\n" + ip + " codeload.github.com\r\n" + ip
        + " www.github.com\r\n" + block_end;
}

// Dropping each CR is enough, as block() has them only in front of line feeds.
std::string lf_block(const std::string& ip)
{
    std::string text = block(ip);
    std::string out;
    for (char c : text) {
        if (c != '\r')
            out += c;
    }
    return out;
}

// A temporary hosts file, a recording DNS-cache tool on PATH and three launcher stand-ins: one that
// runs the copy it is given, one that refuses, one that says yes and does nothing.
class HostsRepair : public ::testing::Test {
protected:
    // Members are built in the order they are declared: the paths need the two folders, and the
    // ScopedEnv members need the paths. Keep that order when adding a field.
    TempHome home;
    TempFolder dir;
    fs::path hosts = dir.path() / "hosts";
    fs::path bin = home.bin();
    fs::path launches = dir.path() / "launches.log";
    fs::path flushes = dir.path() / "flushes.log";
    ScopedEnv hosts_env{"VELMORA_HOSTS_FILE", hosts.string()};
    // This launcher really runs the copy, so a test that needs a failure has to override it.
    ScopedEnv elevate_env{"VELMORA_ELEVATE", (bin / "elevate").string()};
    // Set explicitly so that a value from the surrounding environment cannot change the expected
    // names.
    ScopedEnv host_env{"VELMORA_GITHUB_HOST", "github.com"};
    // Staging folders are made below this one, which lets a test look for leftovers in a single
    // place.
    ScopedEnv tmp_env{"TMPDIR", dir.path().string()};
    AppState state;
    CommandEnv env{state, {}, {}, {}};

    // The launcher script sees /bin/sh as its first argument, so the staged file is $5. It has to
    // read the folder mode before the exec, since that folder is gone after the write. The exec
    // also makes the exit code of the copy the exit code of the launcher.
    void SetUp() override
    {
        write_script(bin / "resolvectl", "echo \"$@\" >> '" + flushes.string() + "'\n");
        // Arguments: /bin/sh -c SCRIPT sh STAGED HOSTS. Records them on one line (the script with its
        // line feeds as spaces) and the mode of the staging folder.
        write_script(bin / "elevate",
            "for a in \"$@\"; do printf '%s|' \"$a\" | tr '\\n' ' '; done >> '" + launches.string() + "'\necho >> '"
                + launches.string() + "'\nstat -c %a \"$(dirname \"$5\")\" >> '" + launches.string()
                + "'\nexec \"$@\"\n");
        // Fails without running the command it was given, so the hosts file stays untouched.
        write_script(bin / "refuse", "echo refused >> '" + launches.string() + "'\nexit 126\n");
        // Reports success without a copy; only reading the file back can tell this from a real
        // write.
        write_script(bin / "pretend", "echo \"$@\" >> '" + launches.string() + "'\nexit 0\n");
    }

    Answer call(const std::string& name, const Json& args = Json::object()) { return run_command(name, args, env); }
    Answer apply(const std::string& ip) { return call("fix_github_apply", {{"ip", ip}}); }

    // The ip key is present in both states, as null when nothing is applied. The text is compared
    // whole, so an extra or missing key fails too.
    std::string status_json(bool applied, std::optional<std::string> ip)
    {
        Json expected = {{"applied", applied}, {"ip", ip ? Json(*ip) : Json(nullptr)}, {"hostsPath", hosts.string()}};
        return dump_compact(expected);
    }
    // The placeholder keeps a missing file apart from an empty one, which is a valid result in
    // these tests.
    std::string hosts_text() { return read_file(hosts).value_or("<missing>"); }
    // A log that does not exist reads as empty, which means that the script never ran.
    std::string log(const fs::path& file) { return read_file(file).value_or(""); }
    fs::path backup() { return home.data_folder() / "hosts.backup"; }
};

TEST_F(HostsRepair, ApplyStatusAndRestoreRoundTripTheFile)
{
    // A Unix file stays a Unix file: its lines and the block end in LF.
    const std::string original = "# static table\n127.0.0.1 localhost\n\n10.0.0.2 nas\t# at home\n\t::1 ip6-localhost";
    // The original has no break after its last line. Apply has to add one, or the begin marker
    // would be glued to that line.
    const std::string original_lf = original + "\n";
    write_file(hosts, original);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));

    auto first = apply("140.82.112.3");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(dump_compact(first.value), status_json(true, "140.82.112.3"));
    EXPECT_EQ(hosts_text(), original_lf + lf_block("140.82.112.3"));
    // The backup has the bytes from before the write, still without the final line break.
    EXPECT_EQ(read_file(backup()), original);

    auto second = apply("2001:db8::113");
    ASSERT_TRUE(second.ok) << second.error;
    // The IPv4 block is replaced, not followed by a second one.
    EXPECT_EQ(hosts_text(), original_lf + lf_block("2001:db8::113"));
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(true, "2001:db8::113"));
    EXPECT_EQ(read_file(backup()), original) << "the backup is written once";

    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(dump_compact(restored.value), status_json(false, std::nullopt));
    // Restore takes the block out of the current file and does not copy the backup over it. The
    // proof is the final line break added by apply, which is still here though the backup lacks
    // it; edits made after the first apply would survive in the same way.
    EXPECT_EQ(hosts_text(), original_lf);

    // Each write: one fixed command on the bytes staged in a private folder (0700) that is gone
    // afterwards, and the hosts file; nothing is left beside it.
    auto lines = log(launches);
    // Three writes, two lines each: one with the arguments and one with the folder mode.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6);
    auto staged = dir.path().string() + "/velmora-hosts-";
    EXPECT_EQ(lines.rfind("/bin/sh|-c|", 0), 0u) << lines;
    EXPECT_NE(lines.find("|sh|" + staged), std::string::npos) << lines;
    // The match runs from the end of the argument line into the next line, so it ties mode 700 to
    // the staging folder of this very write.
    EXPECT_NE(lines.find("/velmora_hosts_new.txt|" + hosts.string() + "|\n700\n"), std::string::npos) << lines;
    EXPECT_FALSE(fs::exists(hosts.string() + ".velmora-new"));
    for (auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("velmora-hosts-", 0), std::string::npos) << entry.path();
    // One flush for each of the two applies and one for the restore; the status calls add none.
    EXPECT_EQ(log(flushes), "flush-caches\nflush-caches\nflush-caches\n");
}

TEST_F(HostsRepair, EdgesOfApplyAndRestore)
{
    // An empty launcher runs the copy itself; a backup that cannot be written does not stop apply.
    ScopedEnv direct("VELMORA_ELEVATE", "");
    // A plain file in the place of the folder makes it impossible to create anything below it.
    write_file(home.data_folder(), "a file where the data folder should be");
    write_file(hosts, "");
    auto applied = apply("1.2.3.4");
    ASSERT_TRUE(applied.ok) << applied.error;
    EXPECT_EQ(hosts_text(), lf_block("1.2.3.4")) << "an empty file has no CR LF line";
    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(hosts_text(), "") << "a file holding only a block becomes empty";

    // No address in a block: restore writes nothing, the markers stay.
    const std::string empty_block = "a\n  # Velmora GitHub Begin\n# not an address\n# Velmora GitHub End\n";
    // Status counts a block as applied only if it holds an address. Restore follows the same rule,
    // so here it succeeds without a write and even the indented marker stays as it was.
    write_file(hosts, empty_block);
    restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(dump_compact(restored.value), status_json(false, std::nullopt));
    EXPECT_EQ(hosts_text(), empty_block);
    // Nothing is logged although two writes took place, because the empty setting bypasses the
    // launcher scripts.
    EXPECT_EQ(log(launches), "");
    // The two flushes belong to the apply and the first restore; the restore that wrote nothing
    // did not flush.
    EXPECT_EQ(log(flushes), "flush-caches\nflush-caches\n");
}

TEST_F(HostsRepair, FailedWritesLeaveTheFileAsItWas)
{
    // The block already in the file makes restore need a write too, so both commands meet the
    // failing launcher.
    const std::string before = "127.0.0.1 localhost\n" + block("9.9.9.9");
    struct Case {
        const char* launcher;
        const char* ip;
        // Each way to fail has its own message: the launcher ran and returned an error, it could
        // not be started, or it reported success but the file did not change.
        std::string error;
    } cases[] = {
        {"refuse", "1.2.3.4", "写入 hosts 被取消或失败，未做任何修改"},
        {"/no/such/launcher", "1.2.3.4", "提权失败：No such file or directory"},
        // Exit code 0 without a copy: the older block still pins another address.
        {"pretend", "1.2.3.4", "hosts 写入后没有生效，可能被安全软件拦截"},
    };
    for (auto& c : cases) {
        write_file(hosts, before);
        // A name with a leading slash is used as it stands; the others are scripts in the bin
        // folder.
        ScopedEnv launcher("VELMORA_ELEVATE", c.launcher[0] == '/' ? c.launcher : (bin / c.launcher).string());
        auto answer = apply(c.ip);
        EXPECT_FALSE(answer.ok) << c.launcher;
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(hosts_text(), before) << c.launcher;
        // Restore reads the file back too: a launcher that says yes and copies nothing removed nothing.
        auto restore = call("fix_github_restore");
        EXPECT_EQ(restore.error, c.error) << c.launcher;
        EXPECT_EQ(hosts_text(), before);
    }
    ScopedEnv pretend("VELMORA_ELEVATE", (bin / "pretend").string());
    write_file(hosts, "127.0.0.1 localhost\n");
    // With no block at all in the file, the read-back finds no address instead of a wrong one, and
    // that has to fail as well.
    EXPECT_EQ(apply("1.2.3.4").error, "hosts 写入后没有生效，可能被安全软件拦截");
    EXPECT_TRUE(call("fix_github_restore").ok) << "no block: nothing to write, nothing to check";

    // The staging folder cannot be made.
    ScopedEnv tmp("TMPDIR", (dir.path() / "missing").string());
    // The block is needed again: without one, restore would return success before it came to the
    // staging step.
    write_file(hosts, before);
    EXPECT_EQ(apply("1.2.3.4").error, "写入临时文件失败：No such file or directory");
    EXPECT_EQ(call("fix_github_restore").error, "写入临时文件失败：No such file or directory");
    EXPECT_EQ(hosts_text(), before);
}

TEST_F(HostsRepair, AnAddressIsCheckedBeforeAnythingIsReadOrWritten)
{
    // The file does not exist, so a command that read it first would answer with a read error.
    // Getting the address message shows that the check comes before the read.
    ScopedEnv missing("VELMORA_HOSTS_FILE", (dir.path() / "no-hosts").string());
    // The list holds strings with their length, so the last entry keeps its trailing NUL: seven
    // characters and the NUL make 8. An address with a line break has to be refused because the
    // rest would become a line of its own in the hosts file.
    for (std::string bad : std::vector<std::string>{"", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4\n", "1.2.3.4\r\n5.6.7.8",
             "fe80::1%eth0", "1.2.3", "256.0.0.1", "01.2.3.4", "github.com", "[::1]", std::string("1.2.3.4\0", 8)}) {
        auto answer = apply(bad);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "地址格式不正确") << bad;
    }
    EXPECT_EQ(log(launches), "");
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(HostsRepair, FilesInAnyCodePageAreRepairedAndKeptByteForByte)
{
    // Notepad on a Chinese system: GBK comments, CR LF lines, sometimes a UTF-8 mark before all.
    const std::string gbk = "# \xB1\xBE\xBB\xFA\xD3\xF2\xC3\xFB\r\n127.0.0.1 localhost\r\n";
    // The mark belongs to the file and not to the marker line behind it. When the block moves to
    // the end, the mark has to stay at the very front.
    const std::string marked = "\xEF\xBB\xBF" + block("9.9.9.9") + "127.0.0.1 localhost\r\n";
    struct Case {
        const char* what;
        std::string file;
        // Empty for a file that starts without a block; status is checked against it before the
        // first write.
        std::optional<std::string> ip_before;
        std::string applied;
        std::string restored;
    } cases[] = {
        {"GBK", gbk, std::nullopt, gbk + block("1.2.3.4"), gbk},
        {"UTF-8 mark before the begin marker", marked, "9.9.9.9",
            "\xEF\xBB\xBF"
            "127.0.0.1 localhost\r\n"
                + block("1.2.3.4"),
            "\xEF\xBB\xBF"
            "127.0.0.1 localhost\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(hosts, c.file);
        EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(c.ip_before.has_value(), c.ip_before));
        auto applied = apply("1.2.3.4");
        ASSERT_TRUE(applied.ok) << applied.error;
        EXPECT_EQ(hosts_text(), c.applied);
        auto restored = call("fix_github_restore");
        ASSERT_TRUE(restored.ok) << restored.error;
        EXPECT_EQ(hosts_text(), c.restored);
    }
    // This relies on the order of the cases: the GBK file is applied first, and the second apply
    // finds a backup and leaves it alone.
    EXPECT_EQ(read_file(backup()), gbk) << "the backup holds the bytes as they were";
}

TEST_F(HostsRepair, AUtf16FileStaysUtf16)
{
    auto utf16le = [](std::u16string_view text) {
        std::string out;
        for (char16_t unit : text) {
            out += char(unit & 0xFF);
            out += char(unit >> 8);
        }
        return out;
    };
    const std::string mark = "\xFF\xFE";
    // The mark appears once, at the start; the block added later must not bring another.
    const std::string mine = mark + utf16le(u"# 本机\r\n127.0.0.1 localhost\r\n");
    write_file(hosts, mine);
    auto applied = apply("1.2.3.4");
    ASSERT_TRUE(applied.ok) << applied.error;
    EXPECT_EQ(hosts_text(),
        mine
            + utf16le(u"# Velmora GitHub Begin\r\n1.2.3.4 github.com\r\n1.2.3.4 api.github.com\r\n"
                      u"1.2.3.4 codeload.github.com\r\n1.2.3.4 www.github.com\r\n"
                      u"# Velmora GitHub End\r\n"));
    // Status has to decode the file to find the address, since the markers are not there as plain
    // ASCII bytes.
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(true, "1.2.3.4"));
    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(hosts_text(), mine);
}

TEST_F(HostsRepair, ALostEndMarkerTakesOnlyOurPins)
{
    // The two pins right after the marker are ours. The nas line is not, so removal stops there
    // and the notes below are kept.
    const std::string file = "127.0.0.1 localhost\n# Velmora GitHub Begin\n1.2.3.4 github.com\n1.2.3.4 api.github.com\n"
                             "10.0.0.2 nas\n# my notes\n";
    write_file(hosts, file);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(true, "1.2.3.4"));
    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(hosts_text(), "127.0.0.1 localhost\n10.0.0.2 nas\n# my notes\n");
    // Restore has changed the file, so the damaged text is written again for apply.
    write_file(hosts, file);
    auto applied = apply("5.6.7.8");
    ASSERT_TRUE(applied.ok) << applied.error;
    // The stray begin marker goes too. Left in place, it would sit above the new block and be
    // paired with that block's end marker at the next read, taking the nas line and the notes with
    // it.
    EXPECT_EQ(hosts_text(), "127.0.0.1 localhost\n10.0.0.2 nas\n# my notes\n" + lf_block("5.6.7.8"));
}

TEST_F(HostsRepair, AFileWithNulBytesIsReportedAndNeverRewritten)
{
    using namespace std::string_literals;
    // The valid block after the NUL would count as applied if the file were parsed in spite of it.
    const std::string binary = "127.0.0.1 a\0b\n"s + block("1.2.3.4");
    write_file(hosts, binary);
    // Status answers "not applied" for a file it cannot read, where apply and restore return an
    // error.
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));
    EXPECT_EQ(apply("5.6.7.8").error, "读取 hosts 失败：文件含有 NUL 字节，不是文本文件");
    EXPECT_EQ(call("fix_github_restore").error, "读取 hosts 失败：文件含有 NUL 字节，不是文本文件");
    EXPECT_EQ(hosts_text(), binary);
    EXPECT_EQ(log(launches), "");
    EXPECT_FALSE(fs::exists(backup()));

    // A missing file takes the same two paths: a plain answer from status and an error from the
    // commands that write.
    fs::remove(hosts);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));
    EXPECT_EQ(call("fix_github_restore").error, "读取 hosts 失败：No such file or directory");
    EXPECT_EQ(apply("5.6.7.8").error, "读取 hosts 失败：No such file or directory");

    // An empty optional unsets the variable, which shows the default path. Only status may be
    // called from here on, as the other commands would work on the real system file.
    ScopedEnv system_file("VELMORA_HOSTS_FILE", std::nullopt);
    EXPECT_EQ(call("fix_github_status").value["hostsPath"], "/etc/hosts");
}

TEST_F(HostsRepair, ALinkedHostsFileStaysALinkAndTheTargetKeepsItsMode)
{
    auto target = dir.path() / "etc" / "hosts.real";
    write_file(target, "127.0.0.1 localhost\n");
    // The mode is an unusual one on purpose: a file created afresh under a common umask would get
    // 0644, and the loss of the old mode would show.
    fs::permissions(target, fs::perms(0640), fs::perm_options::replace);
    fs::create_symlink(target, hosts);
    auto applied = apply("1.2.3.4");
    ASSERT_TRUE(applied.ok) << applied.error;
    // Renaming a new file over the link path would turn the link into a plain file and leave the
    // target unchanged.
    EXPECT_TRUE(fs::is_symlink(hosts));
    EXPECT_EQ(read_file(target), "127.0.0.1 localhost\n" + lf_block("1.2.3.4"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640));
    // The new file is looked for beside the target, because that is the folder where a replacement
    // of the real file would be put.
    EXPECT_FALSE(fs::exists(target.string() + ".velmora-new"));
}

// The hosts file on a small file system of its own that is full: the new file beside it cannot be
// written, and the old one must come through whole. A mount namespace of its own keeps the tmpfs
// from the rest of the machine.
TEST_F(HostsRepair, AFullFileSystemLeavesTheHostsFileWholeAndSaysSo)
{
    if (!test::can_mount_private_tmpfs())
        GTEST_SKIP() << "mounting a tmpfs needs root and mount namespaces";
    auto mount_point = dir.path() / "small";
    fs::create_directories(mount_point);
    // Exactly two pages, with our block in the middle: a longer address moves it to the end and
    // makes the file longer than the space it had.
    std::string file = "127.0.0.1 localhost\n" + lf_block("1.1.1.1");
    // The line feed brings the padding up to 8192 bytes. The new address has 13 characters instead
    // of 7, so four pins add 24 bytes and the result, 8216 bytes, needs a third page.
    file += std::string(8191 - file.size(), '#') + "\n";
    write_file(dir.path() / "hosts.original", file);
    // The script gets the mount point, the original file, the program and a result folder, in this
    // order. The filler runs until the space is used up, so its own error is expected and hidden.
    // The results are copied out before the script ends, because the tmpfs disappears together
    // with the namespace.
    write_script(dir.path() / "inside",
        "set -u\nmount -t tmpfs -o size=64k tmpfs \"$1\" || exit 90\ncp \"$2\" \"$1/hosts\"\n"
        "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null\n"
        "VELMORA_HOSTS_FILE=\"$1/hosts\" VELMORA_ELEVATE= \"$3\" call fix_github_apply "
        "'{\"ip\":\"203.0.113.200\"}' 2> \"$4/stderr\"\necho $? > \"$4/status\"\ncp \"$1/hosts\" \"$4/hosts.after\"\n"
        "ls -a \"$1\" > \"$4/listing\"\n");
    auto run = test::run_program({"unshare", "-m", (dir.path() / "inside").string(), mount_point.string(),
        (dir.path() / "hosts.original").string(), VELMORA_BINARY, dir.path().string()});
    // This is the exit code of the script, whose last command is ls; it only shows that the setup
    // worked. The code of the program is in the status file.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir.path() / "status"), "1\n");
    // The message is the one for a failed copy, not the one for a failed staging, so the failure
    // came at the step meant here.
    EXPECT_EQ(read_file(dir.path() / "stderr"), "写入 hosts 被取消或失败，未做任何修改\n");
    EXPECT_EQ(read_file(dir.path() / "hosts.after"), file);
    EXPECT_EQ(read_file(dir.path() / "listing"), ".\n..\nfiller\nhosts\n") << "the new file is gone";
}

} // namespace
