/*
 * Tests the features that work by starting PowerShell: the folder dialog, the product version,
 * shortcuts and the elevated hosts write. Most cases swap the program, script its output, error
 * text and exit code through VELMORA_HELPER variables, call the platform function, then compare
 * the logged arguments with those expected. The expected scripts come from the same builder
 * functions whose text is tested separately, so what is checked here is the command line and the
 * reading of the answer. Because the swap overwrites a system program, those cases first require a
 * disposable prefix.
 */
#include "windows/windows_test_support.h"

#include "base/texts.h"
#include "platform/folder_picker.h"
#include "platform/hosts_file.h"
#include "platform/pe_version.h"
#include "platform/shortcuts.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/powershell_text.h"
#include "platform/windows/system_programs.h"

// Wine has no PowerShell, only a stub that prints nothing. These tests put the stand-in program in
// its place, so they see the exact arguments PowerShell would receive and can answer as PowerShell
// would; the scripts themselves are checked as text by the tests of support/.
namespace velmora::testing {

namespace {

// Swaps the system's PowerShell for the helper program during one test case and reads back what
// the helper logged. It must be created after REQUIRE_DISPOSABLE_PREFIX, since it writes over the
// real file.
class StandInPowerShell {
public:
    StandInPowerShell()
        : m_program(platform::system_program(platform::SystemProgram::powershell)),
          m_saved(m_temp.path() / L"powershell.exe"), m_log(m_temp.path() / L"powershell.log"),
          m_logging(L"VELMORA_HELPER_LOG", m_log.native())
    {
        // The original is copied aside before it is overwritten, and a failed copy ends the case,
        // so the swap never happens without something to restore. TRUE refuses to overwrite an
        // existing file; the second copy passes FALSE because replacing is its purpose.
        REQUIRE(CopyFileW(m_program.c_str(), m_saved.c_str(), TRUE));
        REQUIRE(CopyFileW(helper_program().c_str(), m_program.c_str(), FALSE));
    }
    // The destructor body runs before the members are destroyed, so the saved copy in m_temp still
    // exists when it is put back.
    ~StandInPowerShell() { CopyFileW(m_saved.c_str(), m_program.c_str(), FALSE); }

    // The arguments of each start, after the program name.
    std::vector<std::vector<std::string>> starts() const
    {
        std::vector<std::vector<std::string>> out;
        for (auto& report : parse_reports(read_bytes(m_log)))
            out.push_back(report.arguments);
        return out;
    }

private:
    // Members are initialised in the order declared: m_saved and m_log are built from m_temp's
    // path, and m_logging from m_log, so this order must stay.
    TempFolder m_temp;
    fs::path m_program;
    fs::path m_saved;
    fs::path m_log;
    ScopedVariable m_logging;
};

} // namespace

TEST_CASE("PowerShell is the system's own copy")
{
    auto program = fs::path(platform::system_program(platform::SystemProgram::powershell));
    CHECK(program.is_absolute());
    CHECK(program.filename() == L"powershell.exe");
    CHECK(program.parent_path().filename() == L"v1.0");
    for (auto which : {platform::SystemProgram::msiexec, platform::SystemProgram::cmd,
             platform::SystemProgram::explorer, platform::SystemProgram::ipconfig})
        CHECK(fs::exists(platform::system_program(which)));
}

TEST_CASE("the folder dialog gives nothing when PowerShell prints nothing")
{
    // Wine's own stub, or the user pressing Cancel.
    CHECK_FALSE(platform::pick_folder_without_window(texts::folder_dialog_title));
}

TEST_CASE("the folder dialog runs its script in a single-threaded apartment and returns the choice")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    SUBCASE("chosen")
    {
        // The byte order mark, the leading spaces and the line end are all stripped, while the
        // space inside the path stays.
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"\xFEFF  D:\\软件 安装\\Liros\r\n");
        CHECK(platform::pick_folder_without_window(texts::folder_dialog_title) == "D:\\软件 安装\\Liros");
    }
    SUBCASE("cancelled, whatever the exit code")
    {
        // Output that is blank after trimming means no choice. The exit code of 1 does not turn it
        // into anything else.
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L" \r\n");
        ScopedVariable code(L"VELMORA_HELPER_EXIT", L"1");
        CHECK_FALSE(platform::pick_folder_without_window(texts::folder_dialog_title));
    }
    auto starts = powershell.starts();
    REQUIRE(starts.size() == 1);
    CHECK(starts[0]
        == std::vector<std::string>{
            "-NoProfile", "-STA", "-NonInteractive", "-Command", folder_dialog_script(texts::folder_dialog_title)});
}

TEST_CASE("the product version is PowerShell's answer, nothing when it has none")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    std::filesystem::path exe = L"C:\\Apps\\Bob's 工具\\bob.exe";
    SUBCASE("a version")
    {
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"2.5.1 \r\n");
        // Only the line end is removed: "2.5.1 \r\n" gives "2.5.1 " with its trailing space,
        // unlike the folder dialog's answer, which is trimmed.
        CHECK(platform::read_pe_product_version(exe) == "2.5.1 ");
    }
    SUBCASE("an empty line")
    {
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"\r\n");
        CHECK_FALSE(platform::read_pe_product_version(exe));
    }
    auto starts = powershell.starts();
    REQUIRE(starts.size() == 1);
    CHECK(starts[0]
        == std::vector<std::string>{
            "-NoProfile", "-NonInteractive", "-Command", product_version_script(narrow(exe.native()))});
}

TEST_CASE("shortcuts are saved by one script and reported by its marker lines")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    platform::ShortcutRequest request;
    request.name = "Foo 编辑器";
    request.file_stem = "Foo 编辑器";
    request.target = L"C:\\Apps\\O'Neil\\Foo 编辑器.exe";
    request.work_folder = L"C:\\Apps\\O'Neil";
    request.start_menu = true;
    request.desktop = true;
    request.taskbar = true;

    // All three places were requested, but the answer has no taskbar line. A missing marker counts
    // as not saved, just like desktop=0.
    ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"startMenu=1\r\ndesktop=0\r\n");
    ScopedVariable err(L"VELMORA_HELPER_STDERR", L"  拒绝访问。\r\n");
    auto outcome = platform::save_shortcuts(request);
    REQUIRE(outcome);
    CHECK(outcome->start_menu);
    CHECK_FALSE(outcome->desktop);
    CHECK_FALSE(outcome->taskbar);
    CHECK(outcome->diagnostics == "拒绝访问。");

    // The request names no icon, so the target's own first icon is expected, written as the path
    // followed by ",0". The link's file name is the stem with ".lnk" added.
    ShortcutScriptValues values{"C:\\Apps\\O'Neil\\Foo 编辑器.exe", "C:\\Apps\\O'Neil",
        "C:\\Apps\\O'Neil\\Foo 编辑器.exe,0", "Foo 编辑器.lnk", true, true, true};
    auto starts = powershell.starts();
    REQUIRE(starts.size() == 1);
    CHECK(starts[0]
        == std::vector<std::string>{
            "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", shortcut_script(values)});
}

TEST_CASE("a shortcut without a working folder works in the current one")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    platform::ShortcutRequest request;
    request.file_stem = "foo";
    request.target = L"foo.exe";
    // An answer without markers is still a successful call: an outcome is returned, with
    // start_menu false and no diagnostics.
    ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"\r\n");
    auto outcome = platform::save_shortcuts(request);
    REQUIRE(outcome);
    CHECK_FALSE(outcome->start_menu);
    CHECK(outcome->diagnostics.empty());
    auto starts = powershell.starts();
    REQUIRE(starts.size() == 1);
    // The script is the last argument. The empty working folder has become '.' in it.
    CHECK(starts[0].back().find("$work = '.'\n") != std::string::npos);
}

TEST_CASE("the hosts file is written through an elevated script on two files in the temporary folder")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    TempFolder temp;
    auto hosts = temp.path() / L"hosts";
    // Both files have fixed names in the user's temporary folder, not in this case's own
    // TempFolder, and these paths must match the ones write_hosts_file_elevated uses.
    auto staged = fs::temp_directory_path() / L"velmora_hosts_new.txt";
    auto script = fs::temp_directory_path() / L"velmora_apply_hosts.ps1";
    const std::string text = "127.0.0.1 localhost\r\n# Velmora GitHub Begin\r\n140.82.112.3 github.com\r\n";

    SUBCASE("consent given")
    {
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"\r\n");
        CHECK(platform::write_hosts_file_elevated(hosts, text));
    }
    SUBCASE("consent refused")
    {
        ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"\r\n");
        // A non-zero exit code is reported as a cancelled write.
        ScopedVariable code(L"VELMORA_HELPER_EXIT", L"1");
        auto written = platform::write_hosts_file_elevated(hosts, text);
        REQUIRE_FALSE(written);
        CHECK(written.error().text == texts::hosts_write_cancelled);
    }
    // Both files are still there after either outcome. The script starts with a UTF-8 byte order
    // mark because Windows PowerShell reads a script file without one in the ANSI code page, which
    // would garble paths with other characters.
    CHECK(read_bytes(staged) == text);
    CHECK(read_bytes(script) == "\xEF\xBB\xBF" + hosts_replace_script(narrow(staged.native()), narrow(hosts.native())));
    auto starts = powershell.starts();
    REQUIRE(starts.size() == 1);
    CHECK(starts[0]
        == std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
            elevation_command(narrow(script.native()))});
}

TEST_CASE("a temporary file that cannot be written stops the hosts write before PowerShell")
{
    REQUIRE_DISPOSABLE_PREFIX();
    StandInPowerShell powershell;
    // The previous case leaves a file of this name behind, and create_directory would fail on it,
    // hence the removal first.
    auto staged = fs::temp_directory_path() / L"velmora_hosts_new.txt";
    // A folder of that name cannot be opened as a file.
    fs::remove(staged);
    fs::create_directory(staged);
    auto written = platform::write_hosts_file_elevated(L"C:\\nowhere\\hosts", "x");
    // The folder is removed before the checks, so a failing REQUIRE cannot leave it in the way of
    // later runs.
    fs::remove(staged);
    REQUIRE_FALSE(written);
    CHECK(written.error().text.starts_with(texts::hosts_temp_write_failed));
    // The text must be longer than the fixed message, which shows that some detail follows it.
    CHECK(written.error().text.size() > std::string(texts::hosts_temp_write_failed).size());
    CHECK(powershell.starts().empty());
}

} // namespace velmora::testing
