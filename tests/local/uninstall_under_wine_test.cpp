#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "helpers/child_process.h"
#include "local/local_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// A real installer made by makensis: it puts a file and its uninstaller under Program Files and
// writes the uninstall entry the way NSIS installers do, with the uninstaller's path quoted.
const char* installer_script = R"(Unicode true
Target amd64-unicode
Name "Foo Editor"
OutFile "FooEditorSetup.exe"
InstallDir "$PROGRAMFILES64\Liros工作室\Foo Editor"
RequestExecutionLevel admin
SilentInstall silent
SilentUnInstall silent
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\FooEditor"
Section
  SetOutPath "$INSTDIR"
  File "payload.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Foo Editor"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "1.2.0"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /S'
SectionEnd
Section "Uninstall"
  Delete "$INSTDIR\payload.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
)";

// Everything runs in the test's own Wine prefix; `wineserver -w` waits for every program started
// in it (the uninstaller copies itself away and runs from there) and writes the registry out.
class WinePrefix {
public:
    explicit WinePrefix(const TempHome& home)
        : m_debug("WINEDEBUG", "-all"), m_overrides("WINEDLLOVERRIDES", "mscoree,mshtml="), m_arch("WINEARCH", "win64"),
          m_home(home)
    {
    }
    ~WinePrefix() { run_program({"wineserver", "-k"}); }

    ChildResult run(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), "wine");
        return run_program(argv);
    }
    void wait() const { run_program({"wineserver", "-w"}); }
    fs::path drive_c() const { return m_home.wine_prefix() / "drive_c"; }

private:
    ScopedEnv m_debug, m_overrides, m_arch;
    const TempHome& m_home;
};

TEST(UninstallUnderWine, TheUninstallStringReachesCmdAsTheRegistryHoldsIt)
{
    TempHome home;
    WinePrefix wine(home);
    auto work = home.root() / "nsis";
    write_file(work / "foo.nsi", installer_script);
    write_file(work / "payload.txt", "Foo Editor's files\n");
    auto made = run_program({"makensis", "-V1", (work / "foo.nsi").string()});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

    ASSERT_EQ(wine.run({"wineboot", "-i"}).exit_code, 0);
    auto installed = wine.run({(work / "FooEditorSetup.exe").string(), "/S"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    wine.wait();
    auto folder = wine.drive_c() / "Program Files" / "Liros工作室" / "Foo Editor";
    ASSERT_TRUE(fs::exists(folder / "payload.txt"));

    write_catalog_cache(home, {{"fooedit", "Foo Editor"}});
    auto listed = Json::parse(call("list_installed"));
    ASSERT_EQ(listed.size(), 1u) << listed.dump();
    EXPECT_EQ(listed[0]["uninstallString"], "\"C:\\Program Files\\Liros工作室\\Foo Editor\\uninstall.exe\" /S");

    EXPECT_EQ(call("uninstall_app", {{"productId", "fooedit"}}), "true");
    // The uninstaller starts detached, after the answer: give it a minute to take its files away.
    for (int i = 0; i < 600 && fs::exists(folder / "payload.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wine.wait();
    EXPECT_FALSE(fs::exists(folder / "payload.txt")) << "the uninstaller did not run";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(call("list_installed"), "[]") << "its uninstall entry is gone too";
}

} // namespace
} // namespace velmora
