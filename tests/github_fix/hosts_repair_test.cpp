#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "helpers/temp_home.h"

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

const std::string block_begin = "# Velmora GitHub Begin\r\n";
const std::string block_end = "# Velmora GitHub End\r\n";

std::string block(const std::string& ip)
{
    return block_begin + ip + " github.com\r\n" + ip + " api.github.com\r\n" + ip + " codeload.github.com\r\n" + ip
        + " www.github.com\r\n" + block_end;
}

// A temporary hosts file, a recording DNS-cache tool on PATH and three launcher stand-ins: one that
// runs the copy it is given, one that refuses, one that says yes and does nothing.
class HostsRepair : public ::testing::Test {
protected:
    TempHome home;
    TempFolder dir;
    fs::path hosts = dir.path() / "hosts";
    fs::path bin = home.bin();
    fs::path launches = dir.path() / "launches.log";
    fs::path flushes = dir.path() / "flushes.log";
    ScopedEnv hosts_env{"VELMORA_HOSTS_FILE", hosts.string()};
    ScopedEnv elevate_env{"VELMORA_ELEVATE", (bin / "elevate").string()};
    ScopedEnv host_env{"VELMORA_GITHUB_HOST", "github.com"};
    ScopedEnv tmp_env{"TMPDIR", dir.path().string()};
    AppState state;
    CommandEnv env{state, {}, {}, {}};

    void SetUp() override
    {
        write_script(bin / "resolvectl", "echo \"$@\" >> '" + flushes.string() + "'\n");
        // Arguments: /bin/cp -- STAGED HOSTS. Records them and the mode of the staging folder.
        write_script(bin / "elevate",
            "echo \"$@\" >> '" + launches.string() + "'\nstat -c %a \"$(dirname \"$3\")\" >> '" + launches.string()
                + "'\nexec \"$@\"\n");
        write_script(bin / "refuse", "echo refused >> '" + launches.string() + "'\nexit 126\n");
        write_script(bin / "pretend", "echo \"$@\" >> '" + launches.string() + "'\nexit 0\n");
    }

    Answer call(const std::string& name, const Json& args = Json::object()) { return run_command(name, args, env); }
    Answer apply(const std::string& ip) { return call("fix_github_apply", {{"ip", ip}}); }

    std::string status_json(bool applied, std::optional<std::string> ip)
    {
        Json expected = {{"applied", applied}, {"ip", ip ? Json(*ip) : Json(nullptr)}, {"hostsPath", hosts.string()}};
        return dump_compact(expected);
    }
    std::string hosts_text() { return read_file(hosts).value_or("<missing>"); }
    std::string log(const fs::path& file) { return read_file(file).value_or(""); }
    fs::path backup() { return home.data_folder() / "hosts.backup"; }
};

TEST_F(HostsRepair, ApplyStatusAndRestoreRoundTripTheFile)
{
    const std::string original = "# static table\n127.0.0.1 localhost\n\n10.0.0.2 nas\t# at home\n\t::1 ip6-localhost";
    const std::string original_crlf
        = "# static table\r\n127.0.0.1 localhost\r\n\r\n10.0.0.2 nas\t# at home\r\n\t::1 ip6-localhost\r\n";
    write_file(hosts, original);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));

    auto first = apply("140.82.112.3");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(dump_compact(first.value), status_json(true, "140.82.112.3"));
    EXPECT_EQ(hosts_text(), original_crlf + block("140.82.112.3"));
    EXPECT_EQ(read_file(backup()), original);

    auto second = apply("2001:db8::113");
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(hosts_text(), original_crlf + block("2001:db8::113"));
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(true, "2001:db8::113"));
    EXPECT_EQ(read_file(backup()), original) << "the backup is written once";

    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(dump_compact(restored.value), status_json(false, std::nullopt));
    EXPECT_EQ(hosts_text(), original_crlf);

    // Each write: one fixed copy from a private folder (0700) that is gone afterwards.
    auto lines = log(launches);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6);
    auto staged = dir.path().string() + "/velmora-hosts-";
    EXPECT_EQ(lines.rfind("/bin/cp -- " + staged, 0), 0u) << lines;
    EXPECT_NE(lines.find("/velmora_hosts_new.txt " + hosts.string() + "\n700\n"), std::string::npos) << lines;
    for (auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("velmora-hosts-", 0), std::string::npos) << entry.path();
    EXPECT_EQ(log(flushes), "flush-caches\nflush-caches\nflush-caches\n");
}

TEST_F(HostsRepair, EdgesOfApplyAndRestore)
{
    // An empty launcher runs the copy itself; a backup that cannot be written does not stop apply.
    ScopedEnv direct("VELMORA_ELEVATE", "");
    write_file(home.data_folder(), "a file where the data folder should be");
    write_file(hosts, "");
    auto applied = apply("1.2.3.4");
    ASSERT_TRUE(applied.ok) << applied.error;
    EXPECT_EQ(hosts_text(), block("1.2.3.4"));
    auto restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(hosts_text(), "") << "a file holding only a block becomes empty";

    // No address in a block: restore writes nothing, the markers stay.
    const std::string empty_block = "a\n  # Velmora GitHub Begin\n# not an address\n# Velmora GitHub End\n";
    write_file(hosts, empty_block);
    restored = call("fix_github_restore");
    ASSERT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(dump_compact(restored.value), status_json(false, std::nullopt));
    EXPECT_EQ(hosts_text(), empty_block);
    EXPECT_EQ(log(launches), "");
    EXPECT_EQ(log(flushes), "flush-caches\nflush-caches\n");
}

TEST_F(HostsRepair, FailedWritesLeaveTheFileAsItWas)
{
    const std::string before = "127.0.0.1 localhost\n" + block("9.9.9.9");
    struct Case {
        const char* launcher;
        const char* ip;
        std::string error;
    } cases[] = {
        {"refuse", "1.2.3.4", "写入 hosts 被取消或失败，未做任何修改"},
        {"/no/such/launcher", "1.2.3.4", "提权失败：No such file or directory"},
        // Exit code 0 without a copy: the older block still pins another address.
        {"pretend", "1.2.3.4", "hosts 写入后没有生效，可能被安全软件拦截"},
    };
    for (auto& c : cases) {
        write_file(hosts, before);
        ScopedEnv launcher("VELMORA_ELEVATE", c.launcher[0] == '/' ? c.launcher : (bin / c.launcher).string());
        auto answer = apply(c.ip);
        EXPECT_FALSE(answer.ok) << c.launcher;
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(hosts_text(), before) << c.launcher;
        if (std::string(c.launcher) != "pretend") {
            auto restore = call("fix_github_restore");
            EXPECT_EQ(restore.error, c.error) << c.launcher;
            EXPECT_EQ(hosts_text(), before);
        }
    }
    ScopedEnv pretend("VELMORA_ELEVATE", (bin / "pretend").string());
    write_file(hosts, "127.0.0.1 localhost\n");
    EXPECT_EQ(apply("1.2.3.4").error, "hosts 写入后没有生效，可能被安全软件拦截");
    EXPECT_TRUE(call("fix_github_restore").ok);

    // The staging folder cannot be made.
    ScopedEnv tmp("TMPDIR", (dir.path() / "missing").string());
    write_file(hosts, before);
    EXPECT_EQ(apply("1.2.3.4").error, "写入临时文件失败：No such file or directory");
    EXPECT_EQ(call("fix_github_restore").error, "写入临时文件失败：No such file or directory");
    EXPECT_EQ(hosts_text(), before);
}

TEST_F(HostsRepair, AnAddressIsCheckedBeforeAnythingIsReadOrWritten)
{
    ScopedEnv missing("VELMORA_HOSTS_FILE", (dir.path() / "no-hosts").string());
    for (std::string bad : std::vector<std::string>{"", " 1.2.3.4", "1.2.3.4 ", "1.2.3.4\n", "1.2.3.4\r\n5.6.7.8",
             "fe80::1%eth0", "1.2.3", "256.0.0.1", "01.2.3.4", "github.com", "[::1]", std::string("1.2.3.4\0", 8)}) {
        auto answer = apply(bad);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "地址格式不正确") << bad;
    }
    EXPECT_EQ(log(launches), "");
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(HostsRepair, AFileThatIsNotUtf8IsReportedAndNeverRewritten)
{
    const std::string latin1 = "127.0.0.1 caf\xE9\n" + block("1.2.3.4");
    write_file(hosts, latin1);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));
    EXPECT_EQ(apply("5.6.7.8").error, "读取 hosts 失败：文件不是有效的 UTF-8 文本");
    EXPECT_EQ(call("fix_github_restore").error, "读取 hosts 失败：文件不是有效的 UTF-8 文本");
    EXPECT_EQ(hosts_text(), latin1);
    EXPECT_EQ(log(launches), "");
    EXPECT_FALSE(fs::exists(backup()));

    fs::remove(hosts);
    EXPECT_EQ(dump_compact(call("fix_github_status").value), status_json(false, std::nullopt));
    EXPECT_EQ(call("fix_github_restore").error, "读取 hosts 失败：No such file or directory");
    EXPECT_EQ(apply("5.6.7.8").error, "读取 hosts 失败：No such file or directory");

    ScopedEnv system_file("VELMORA_HOSTS_FILE", std::nullopt);
    EXPECT_EQ(call("fix_github_status").value["hostsPath"], "/etc/hosts");
}

} // namespace
