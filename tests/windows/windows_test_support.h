#pragma once

#include <chrono>
#include <doctest/doctest.h>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "platform/windows/wide_text.h"

namespace velmora::testing {

namespace fs = std::filesystem;
using platform::narrow;
using platform::widen;

// Wine's ntdll exports this function and the one in Windows does not, so a non-null address
// identifies Wine.
inline bool running_under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"); }

// Tests that change the machine (the registry's uninstall lists, the system's PowerShell) run only
// in a Wine prefix made for this run, which tests/windows/run marks.
inline bool in_disposable_prefix()
{
    wchar_t mark[8] = {};
    // The call returns the length without the terminator, so 1 means a value of exactly one
    // character. A value too long for the buffer returns the size it needs, which is not 1 either.
    return running_under_wine() && GetEnvironmentVariableW(L"VELMORA_DISPOSABLE_PREFIX", mark, 8) == 1
        && mark[0] == L'1';
}

// The return leaves the function the macro is written in, so it belongs directly in the test's
// body, before anything is changed. The do/while form makes it a single statement, also under an
// if without braces.
#define REQUIRE_DISPOSABLE_PREFIX()                                                                                    \
    do {                                                                                                               \
        if (!::velmora::testing::in_disposable_prefix()) {                                                             \
            MESSAGE("skipped: needs the disposable Wine prefix of tests/windows/run");                                 \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

// Sets (or, with nullopt, removes) an environment variable for the test's duration.
class ScopedVariable {
public:
    ScopedVariable(std::wstring name, std::optional<std::wstring> value) : m_name(std::move(name))
    {
        // 32,768 characters hold the longest value Windows allows, with its terminator.
        wchar_t buffer[32768];
        DWORD length = GetEnvironmentVariableW(m_name.c_str(), buffer, 32768);
        if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND)
            m_old = std::wstring(buffer, length);
        // A null value removes the variable. The destructor uses the same rule: when there was no
        // old value, the variable is removed rather than left empty.
        SetEnvironmentVariableW(m_name.c_str(), value ? value->c_str() : nullptr);
    }
    ~ScopedVariable() { SetEnvironmentVariableW(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring m_name;
    std::optional<std::wstring> m_old;
};

// A fresh folder under the user's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        // The counter separates folders within one process and the process id separates parallel
        // runs; the first folder of process 1234 is velmora-test-1234-1.
        static int counter = 0;
        m_path = fs::temp_directory_path()
            / (L"velmora-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        // Process ids are reused, so a folder left by an earlier run may already have this name.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The overload with an error code does not throw for a file still held open, which matters
        // because an exception leaving a destructor ends the program.
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

inline std::string read_bytes(const fs::path& path)
{
    // Sharing for writing lets this open succeed while another process still has the file open to
    // write.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as empty. wait_for_reports counts on this while the log
    // does not exist yet.
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string out;
    char buffer[4096];
    DWORD count = 0;
    // ReadFile reports the end of a file as success with a count of zero.
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        out.append(buffer, count);
    CloseHandle(file);
    return out;
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The stand-in program built beside this test executable.
inline fs::path helper_program()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / L"print_args.exe";
}

// One report of the stand-in: its working folder, then its arguments.
struct HelperReport {
    std::string folder;
    std::vector<std::string> arguments;
};

// Each field is its byte length, a colon and the bytes; a newline ends a report. For example,
// "4:C:\a3:one" and a newline give the folder C:\a and one argument, "one". Because of the length,
// colons and line breaks inside an argument are not taken for separators, and an empty argument is
// "0:".
inline std::vector<HelperReport> parse_reports(const std::string& text)
{
    std::vector<HelperReport> reports;
    size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> fields;
        while (at < text.size() && text[at] != '\n') {
            size_t colon = text.find(':', at);
            REQUIRE(colon != std::string::npos);
            size_t length = std::stoul(text.substr(at, colon - at));
            fields.push_back(text.substr(colon + 1, length));
            at = colon + 1 + length;
        }
        ++at;
        // The folder is required, since front() and begin() + 1 below need at least one field.
        REQUIRE(!fields.empty());
        reports.push_back({fields.front(), {fields.begin() + 1, fields.end()}});
    }
    return reports;
}

// The reports a started (not awaited) stand-in appended to `log`, waiting for `count` of them.
inline std::vector<HelperReport> wait_for_reports(const fs::path& log, size_t count)
{
    // A bound that holds on a busy two-core machine under Wine, where a process start alone can take
    // seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        auto text = read_bytes(log);
        if (!text.empty() && text.back() == '\n') {
            auto reports = parse_reports(text);
            if (reports.size() >= count)
                return reports;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return parse_reports(read_bytes(log));
}

} // namespace velmora::testing
