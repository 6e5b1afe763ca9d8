#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "local/local_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::testing;

struct Run {
    int exit_code;
    std::string out;
};

// The real program, with the per-user folders and PATH of the test's home.
Run velmora_call(const std::string& args)
{
    std::string command = std::string(VELMORA_BINARY) + " call " + args + " 2>&1";
    Run run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(InstalledCommandLine, ListsLaunchesAndUninstallsFromAWinePrefix)
{
    TestHome home;
    home.stand_in("wine");
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}});
    auto foo = home.wine() / "drive_c" / "Program Files" / "Liros" / "Foo Editor";
    write_all(foo / "Foo Editor.exe", "MZ");
    write_user_reg(home,
        {{"{FOO-1}",
            {{"DisplayName", "Foo Editor 2"}, {"DisplayVersion", "2.1.0"}, {"Publisher", "Liros工作室"},
                {"InstallLocation", "C:\\Program Files\\Liros\\Foo Editor"},
                {"UninstallString", "MsiExec.exe /X{FOO-1}"}}}});
    write_system_reg(home, {{"{FOO-0}", {{"DisplayName", "Foo Editor"}, {"DisplayVersion", "1.0"}}}},
        {{"BarSetup", {{"DisplayName", "Setup of BarPaint"}, {"Publisher", "liros"}}}});

    auto list = velmora_call("list_installed");
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_EQ(list.out,
        R"([{"productId":"barpaint","version":"","installLocation":null,"executable":null,"uninstallString":null,"source":"registry"},)"
        R"({"productId":"fooedit","version":"2.1.0","installLocation":")"
            + foo.string() + R"(","executable":")" + (foo / "Foo Editor.exe").string()
            + R"(","uninstallString":"MsiExec.exe /X{FOO-1}","source":"registry"}])" + "\n");

    EXPECT_EQ(velmora_call("launch_app '{\"productId\":\"fooedit\"}'").out, "true\n");
    EXPECT_EQ(home.started(1), "wine <" + (foo / "Foo Editor.exe").string() + ">\n");
    EXPECT_EQ(velmora_call("uninstall_app '{\"productId\":\"fooedit\"}'").out, "true\n");
    EXPECT_EQ(
        home.started(2), "wine <" + (foo / "Foo Editor.exe").string() + ">\nwine <cmd> </C> <MsiExec.exe /X{FOO-1}>\n");

    auto missing = velmora_call("launch_app '{\"productId\":\"barpaint\"}'");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "没有记录到可执行文件路径，请在「已安装」里重装一次\n");
}

} // namespace
} // namespace velmora
