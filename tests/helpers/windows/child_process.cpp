#include "helpers/child_process.h"

#include <filesystem>
#include <windows.h>

#include "helpers/test_files.h"
#include "platform/windows/command_line.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace velmora::test {

namespace {

platform::OwnedHandle inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable; without it the child could not use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return platform::OwnedHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
        disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// velmora.exe is built beside the tests, whose own path is a Windows one (the build machine's path
// of it need not be, under Wine).
std::filesystem::path velmora_exe()
{
    std::wstring self(MAX_PATH, L'\0');
    // The call returns the length written, which trims the unused rest of the buffer.
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return std::filesystem::path(self).parent_path() / L"velmora.exe";
}

// Starts the command line with the given standard handles; no application name, so a bare program
// name is searched for on PATH.
bool start_child(std::wstring& line, HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& process)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // CreateProcessW may modify the command line buffer, hence the non-const `line`. The TRUE lets
    // the child inherit the handles.
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
}

} // namespace

ChildResult run_program(const std::vector<std::string>& argv, const std::string& input)
{
    // Files rather than pipes: no deadlock however much the child writes to either stream.
    TempFolder io;
    auto in_path = io.path() / "in";
    auto out_path = io.path() / "out";
    auto err_path = io.path() / "err";
    write_file(in_path, input);

    ChildResult result;
    bool ended = true;
    std::vector<std::wstring> arguments;
    for (auto& argument : argv)
        arguments.push_back(platform::widen(argument));
    auto line = platform::command_line(arguments);
    {
        auto in = inheritable_file(in_path, GENERIC_READ, OPEN_EXISTING);
        auto out = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
        auto err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
        PROCESS_INFORMATION process{};
        if (!start_child(line, in.get(), out.get(), err.get(), process)) {
            result.err = "cannot start " + argv[0];
            return result;
        }
        platform::OwnedHandle process_handle(process.hProcess);
        platform::OwnedHandle thread_handle(process.hThread);
        // A child that hangs fails its test instead of holding up the whole suite; the bound holds
        // on a busy two-core machine under Wine.
        ended = WaitForSingleObject(process.hProcess, 300 * 1000) == WAIT_OBJECT_0;
        if (!ended) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        if (ended && GetExitCodeProcess(process.hProcess, &code))
            result.exit_code = int(code);
    }
    result.out = read_file(out_path).value_or("");
    result.err = read_file(err_path).value_or("");
    if (!ended)
        result.err += "\n(ended after 300 s without exiting)";
    return result;
}

bool can_mount_private_tmpfs() { return false; }

ChildResult run_velmora(const std::vector<std::string>& args, const std::string& input)
{
    std::vector<std::string> argv{platform::path_text(velmora_exe())};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, input);
}

RunningVelmora::RunningVelmora(const std::vector<std::string>& args)
{
    std::vector<std::wstring> arguments{velmora_exe().native()};
    for (auto& argument : args)
        arguments.push_back(platform::widen(argument));
    auto line = platform::command_line(arguments);
    auto in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    // One NUL handle serves both stdout and stderr, so the output is discarded and can never fill
    // up and block the child.
    auto out = inheritable_file(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    PROCESS_INFORMATION process{};
    if (!start_child(line, in.get(), out.get(), out.get(), process))
        return;
    CloseHandle(process.hThread);
    // The process handle stays open, so it remains valid for kill_hard() even if the child exits
    // first.
    m_process = reinterpret_cast<std::intptr_t>(process.hProcess);
}

void RunningVelmora::kill_hard()
{
    if (m_process == 0)
        return;
    platform::OwnedHandle process(reinterpret_cast<HANDLE>(m_process));
    TerminateProcess(process.get(), 1);
    // TerminateProcess only starts the termination; the wait makes sure the process has ended on
    // return. Zeroing the member then turns a second call into a no-op.
    WaitForSingleObject(process.get(), INFINITE);
    m_process = 0;
}

bool RunningVelmora::ended_within(std::chrono::seconds limit)
{
    if (m_process == 0)
        return true;
    if (WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), DWORD(limit.count() * 1000)) != WAIT_OBJECT_0)
        return false;
    CloseHandle(reinterpret_cast<HANDLE>(m_process));
    m_process = 0;
    return true;
}

} // namespace velmora::test
