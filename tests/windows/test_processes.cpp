#include "windows/windows_test_support.h"

#include "platform/process.h"
#include "platform/windows/command_line.h"

namespace velmora::testing {

namespace {

// The stand-in, copied to a folder whose name needs quoting itself.
fs::path helper_in_awkward_folder(const TempFolder& temp)
{
    auto folder = temp.path() / L"测试 文件夹";
    fs::create_directories(folder);
    auto copy = folder / L"print args.exe";
    fs::copy_file(helper_program(), copy);
    return copy;
}

} // namespace

TEST_CASE("arguments reach the started program exactly as given")
{
    TempFolder temp;
    auto helper = helper_in_awkward_folder(temp);
    // Backslashes matter to the Windows argument rules just where a double quote follows them, so
    // the list mixes backslashes at the end, before a quote and elsewhere, with and without spaces
    // that force quoting.
    std::vector<std::string> arguments = {
        "plain",
        "two words",
        "tab\there",
        "",
        "say \"hi\"",
        "\"",
        "back\\slash",
        "trailing\\",
        "trailing space\\",
        "C:\\Program Files\\Foo\\",
        "x\\\"y",
        "x\\\\\"y z",
        "\\\\server\\share\\",
        "选择 文件夹",
        "a&b|c<d>e^f%PATH%",
        "line\nbreak",
    };
    // The program path takes the first place, and the report leaves it out, so the result is
    // compared with `arguments` and not with `argv`.
    std::vector<std::string> argv = {narrow(helper.native())};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto run = platform::run_captured(argv);
    REQUIRE(run);
    CHECK(run->exit_code == 0);
    auto reports = parse_reports(run->output);
    REQUIRE(reports.size() == 1);
    REQUIRE(reports[0].arguments.size() == arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) {
        CAPTURE(arguments[i]);
        CHECK(reports[0].arguments[i] == arguments[i]);
    }
}

TEST_CASE("the quoting leaves simple arguments alone and quotes only what needs it")
{
    using platform::quote_argument;
    CHECK(quote_argument(L"/i") == L"/i");
    CHECK(quote_argument(L"C:\\a\\b") == L"C:\\a\\b");
    // Without the pair of quotes an empty argument would vanish from the command line and shift
    // those after it.
    CHECK(quote_argument(L"") == L"\"\"");
    CHECK(quote_argument(L"a b") == L"\"a b\"");
    CHECK(quote_argument(L"a\"b") == L"\"a\\\"b\"");
    // One backslash before a quote becomes two, and a third escapes the quote itself: a\"b turns
    // into "a\\\"b".
    CHECK(quote_argument(L"a\\\"b") == L"\"a\\\\\\\"b\"");
    // A backslash at the end is doubled because the closing quote follows it; a single one would
    // escape that quote.
    CHECK(quote_argument(L"a b\\") == L"\"a b\\\\\"");
    CHECK(quote_argument(L"a\\b c") == L"\"a\\b c\"");
}

TEST_CASE("a captured run gives the exit code and standard output, not standard error")
{
    ScopedVariable exit_code(L"VELMORA_HELPER_EXIT", L"7");
    ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"输出\r\n");
    ScopedVariable err(L"VELMORA_HELPER_STDERR", L"noise on standard error");
    auto run = platform::run_captured({narrow(helper_program().native())});
    REQUIRE(run);
    CHECK(run->exit_code == 7);
    // The carriage return is expected back too: captured output gets no line-end translation.
    CHECK(run->output == "输出\r\n");
}

TEST_CASE("a captured run ends with its program, not with a process the program left running")
{
    TempFolder temp;
    // The copy left behind runs while this file is there: until the folder goes with the test.
    auto hold = temp.path() / L"hold";
    CloseHandle(CreateFileW(hold.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ScopedVariable out(L"VELMORA_HELPER_STDOUT", L"chosen");
    ScopedVariable leave(L"VELMORA_HELPER_LEAVE", hold.native());
    auto run = platform::run_captured({narrow(helper_program().native())});
    REQUIRE(run);
    CHECK(run->exit_code == 0);
    CHECK(run->output == "chosen");
}

TEST_CASE("a program that cannot be started gives the system's description")
{
    TempFolder temp;
    auto run = platform::run_captured({narrow((temp.path() / L"missing.exe").native()), "x"});
    REQUIRE_FALSE(run);
    CHECK(run.error().text == platform::windows_error_text(ERROR_FILE_NOT_FOUND));
    CHECK_FALSE(platform::start_detached({narrow((temp.path() / L"missing.exe").native())}));
}

TEST_CASE("programs are found where the system looks for them")
{
    auto cmd = platform::find_program("cmd");
    REQUIRE(cmd);
    CHECK(fs::exists(*cmd));
    CHECK(cmd->filename() == L"cmd.exe");
    CHECK_FALSE(platform::find_program("velmora-no-such-program"));
}

TEST_CASE("started programs run on their own, in the folder asked for")
{
    TempFolder temp;
    auto helper = helper_in_awkward_folder(temp);
    auto log = temp.path() / L"started.log";
    ScopedVariable logging(L"VELMORA_HELPER_LOG", log.native());
    auto work = temp.path() / L"工作 folder";
    fs::create_directories(work);

    REQUIRE(platform::start_detached({narrow(helper.native()), "one", "two words"}, work));
    // Both starts in this test append to the same log, so the waits ask for the running total: one
    // report here, two after the second start.
    auto reports = wait_for_reports(log, 1);
    REQUIRE(reports.size() == 1);
    CHECK(fs::path(widen(reports[0].folder)) == work);
    CHECK(reports[0].arguments == std::vector<std::string>{"one", "two words"});

    REQUIRE(platform::start_program(helper));
    reports = wait_for_reports(log, 2);
    REQUIRE(reports.size() == 2);
    CHECK(reports[1].arguments.empty());
    CHECK(platform::program_command(helper) == std::vector<std::string>{narrow(helper.native())});
    CHECK(platform::is_windows_executable(helper));
    // The log exists and holds text by now, so this checks a real file that is no program.
    CHECK_FALSE(platform::is_windows_executable(log));
}

TEST_CASE("the command interpreter runs an uninstall line as the line says")
{
    TempFolder temp;
    auto helper = helper_in_awkward_folder(temp);
    auto log = temp.path() / L"started.log";
    ScopedVariable logging(L"VELMORA_HELPER_LOG", log.native());
    // The helper's path contains spaces, so the command line needs quotes around it to keep it one
    // word.
    auto quoted = "\"" + narrow(helper.native()) + "\"";

    // Quoted program path with arguments, as installers write it; then the path alone.
    REQUIRE(platform::start_command_line(quoted + " /S \"/D=C:\\Program Files\\Foo\""));
    auto reports = wait_for_reports(log, 1);
    REQUIRE(reports.size() == 1);
    CHECK(reports[0].arguments == std::vector<std::string>{"/S", "/D=C:\\Program Files\\Foo"});

    REQUIRE(platform::start_command_line(quoted));
    reports = wait_for_reports(log, 2);
    REQUIRE(reports.size() == 2);
    CHECK(reports[1].arguments.empty());
}

} // namespace velmora::testing
