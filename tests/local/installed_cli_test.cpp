#include <gtest/gtest.h>

#include "helpers/child_process.h"
#include "local/local_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// The real program, with the per-user folders and PATH of the test's home; stdout, then stderr.
ChildResult velmora_call(const std::string& name, const Json& args = Json::object())
{
    auto run = run_velmora({"call", name, dump_compact(args)});
    run.out += run.err;
    return run;
}

TEST(InstalledCommandLine, ListsLaunchesAndUninstallsFromAWinePrefix)
{
    TempHome home;
    home.stand_in("wine");
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}, {"barpaint", "Bar Paint"}});
    auto foo = home.wine_prefix() / "drive_c" / "Program Files" / "Liros" / "Foo Editor";
    write_file(foo / "Foo Editor.exe", "MZ");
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

    EXPECT_EQ(velmora_call("launch_app", {{"productId", "fooedit"}}).out, "true\n");
    EXPECT_EQ(home.started(1), "wine <" + (foo / "Foo Editor.exe").string() + ">\n");
    EXPECT_EQ(velmora_call("uninstall_app", {{"productId", "fooedit"}}).out, "true\n");
    EXPECT_EQ(home.started(2),
        "wine <" + (foo / "Foo Editor.exe").string()
            + ">\nwine <cmd> </C> <%VELMORA_COMMAND_LINE%> VELMORA_COMMAND_LINE=<MsiExec.exe /X{FOO-1}>\n");

    auto missing = velmora_call("launch_app", {{"productId", "barpaint"}});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "没有记录到可执行文件路径，请在「已安装」里重装一次\n");
}

} // namespace
} // namespace velmora
