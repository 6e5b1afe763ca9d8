#include "platform/process.h"

#include <bit>
#include <cstdint>
#include <system_error>
#include <windows.h>

#include "platform/windows/child_process.h"
#include "platform/windows/command_line.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

std::vector<std::wstring> wide_arguments(const std::vector<std::string>& argv)
{
    std::vector<std::wstring> out;
    out.reserve(argv.size());
    for (auto& argument : argv)
        out.push_back(widen(argument));
    return out;
}

} // namespace

// The system's search: the program's own folder, the system folders, then PATH, ".exe" added
// when the name has no extension — the same places CreateProcessW looks.
std::optional<std::filesystem::path> find_program(const std::string& name)
{
    auto wide = widen(name);
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = SearchPathW(nullptr, wide.c_str(), L".exe", DWORD(found.size()), found.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        if (length < found.size()) {
            found.resize(length);
            return std::filesystem::path(found);
        }
        found.resize(length);
    }
}

Result<CapturedRun> run_captured(const std::vector<std::string>& argv)
{
    VERIFY(!argv.empty());
    auto run = TRY(run_helper(command_line(wide_arguments(argv)), ErrorStream::discard));
    return CapturedRun{int(run.exit_code), std::move(run.output)};
}

Result<void> start_detached(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    VERIFY(!argv.empty());
    return start_detached(command_line(wide_arguments(argv)), ChildConsole::inherit, folder.native());
}

bool is_windows_executable(const std::filesystem::path& file)
{
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char magic[2] = {};
    DWORD count = 0;
    return handle.valid() && ReadFile(handle.get(), magic, 2, &count, nullptr) && count == 2 && magic[0] == 'M'
        && magic[1] == 'Z';
}

std::vector<std::string> program_command(const std::filesystem::path& executable)
{
    // Absolute, so that a bare file name is never looked up on the search path instead.
    std::error_code ignored;
    auto path = std::filesystem::absolute(executable, ignored);
    return {path_text(path.empty() ? executable : path)};
}

Result<void> start_program(const std::filesystem::path& executable)
{
    return start_detached(program_command(executable));
}

Result<void> start_installer(const std::filesystem::path& package, std::function<void(int)> ended)
{
    auto line = command_line({system_program(SystemProgram::msiexec), L"/i", package.native()});
    if (!ended)
        return start_detached(line, ChildConsole::inherit);
    // Windows Installer codes such as 1602 (cancelled) and 3010 (restart needed) fit an int.
    return start_watched(
        line, ChildConsole::inherit, [ended = std::move(ended)](unsigned long code) { ended(int(code)); });
}

// cmd reads the rest of its command line after /C itself and knows no backslash escapes: the line
// goes in verbatim between one pair of quotes, which cmd strips again. Escaping it the C run-time
// way would turn a quoted program path such as "C:\Program Files\Foo\unins000.exe" into \"C:\…\"
// and break it.
Result<void> start_command_line(const std::string& line)
{
    auto cmd = quote_argument(system_program(SystemProgram::cmd)) + L" /C \"" + widen(line) + L"\"";
    return start_detached(cmd, ChildConsole::none);
}

std::chrono::nanoseconds time_since_process_start()
{
    FILETIME created, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return {};
    GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    return std::chrono::nanoseconds((ticks(now) - ticks(created)) * 100);
}

size_t usable_cores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return size_t(std::popcount(uint64_t(process)));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? size_t(info.dwNumberOfProcessors) : 1;
}

} // namespace velmora::platform
