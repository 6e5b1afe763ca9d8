// Stands in for a program the platform layer starts. It reports what it received — its working
// folder and each argument as the C run-time parsed them — as one line appended to the file that
// VELMORA_HELPER_LOG names, else on standard output. VELMORA_HELPER_STDOUT is written to standard
// output instead, VELMORA_HELPER_STDERR to standard error, and VELMORA_HELPER_EXIT is the exit code. Each field is
// written as "<bytes>:<text>", so any text survives, line breaks included.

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

int wmain(int argc, wchar_t** argv)
{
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
