// Stands in for a program the platform layer starts. It reports what it received — its working
// folder and each argument as the C run-time parsed them — as one line appended to the file that
// VELMORA_HELPER_LOG names, else on standard output (see leave_a_copy_behind for VELMORA_HELPER_LEAVE).
// VELMORA_HELPER_STDOUT is written to standard output instead, VELMORA_HELPER_STDERR to standard error, and
// VELMORA_HELPER_EXIT is the exit code. Each field is written as "<bytes>:<text>", so any text survives, line breaks
// included.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

#include "platform/windows/wide_text.h"

using velmora::platform::narrow;

namespace {

std::wstring variable(const wchar_t* name)
{
    wchar_t buffer[32768];
    DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

void field(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ":" + text; }

void write(DWORD stream, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

} // namespace

// VELMORA_HELPER_LEAVE names a file: a copy of this program is left running, holding our standard
// output, for as long as that file is there (a process a helper leaves behind, as a folder dialog
// leaves Explorer). The copy sees the name as VELMORA_HELPER_WHILE.
void leave_a_copy_behind(const std::wstring& file)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableW(L"VELMORA_HELPER_LEAVE", nullptr);
    SetEnvironmentVariableW(L"VELMORA_HELPER_WHILE", file.c_str());
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetEnvironmentVariableW(L"VELMORA_HELPER_WHILE", nullptr);
}

int wmain(int argc, wchar_t** argv)
{
    if (auto held = variable(L"VELMORA_HELPER_WHILE"); !held.empty()) {
        while (GetFileAttributesW(held.c_str()) != INVALID_FILE_ATTRIBUTES)
            Sleep(50);
        return 0;
    }
    if (auto leave = variable(L"VELMORA_HELPER_LEAVE"); !leave.empty())
        leave_a_copy_behind(leave);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::string report;
    field(report, narrow(folder));
    for (int i = 1; i < argc; ++i)
        field(report, narrow(argv[i]));
    report += "\n";

    auto log = variable(L"VELMORA_HELPER_LOG");
    if (!log.empty()) {
        HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, report.data(), DWORD(report.size()), &written, nullptr);
        CloseHandle(file);
    }
    auto out = variable(L"VELMORA_HELPER_STDOUT");
    if (!out.empty())
        write(STD_OUTPUT_HANDLE, narrow(out));
    else if (log.empty())
        write(STD_OUTPUT_HANDLE, report);
    if (auto err = variable(L"VELMORA_HELPER_STDERR"); !err.empty())
        write(STD_ERROR_HANDLE, narrow(err));
    auto code = variable(L"VELMORA_HELPER_EXIT");
    return code.empty() ? 0 : _wtoi(code.c_str());
}
