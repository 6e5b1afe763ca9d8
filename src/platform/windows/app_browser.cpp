#include "platform/app_browser.h"

#include <array>
#include <windows.h>

#include "platform/paths.h"
#include "platform/windows/command_line.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

class CreatedProcess final : public WatchedProcess {
public:
    explicit CreatedProcess(HANDLE process) : m_process(process) { }
    void wait() override { WaitForSingleObject(m_process.get(), INFINITE); }

private:
    OwnedHandle m_process;
};

bool is_file(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program registered under App Paths, the documented place where an installer says where its
// executable is (per user first, then for the machine).
std::optional<std::wstring> registered_program(const wchar_t* executable)
{
    std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + executable;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        std::array<wchar_t, 2048> value{};
        DWORD size = DWORD(value.size() * sizeof(wchar_t));
        // REG_SZ, and REG_EXPAND_SZ expanded (which RegGetValueW then reports as REG_SZ).
        if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
            continue;
        std::wstring path(value.data());
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
            path = path.substr(1, path.size() - 2);
        if (!path.empty() && is_file(path))
            return path;
    }
    return std::nullopt;
}

struct KnownBrowser {
    const wchar_t* executable;
    const wchar_t* folder; // below Program Files or the local application data
};

constexpr KnownBrowser known_browsers[] = {
    {L"msedge.exe", L"Microsoft\\Edge\\Application"},
    {L"chrome.exe", L"Google\\Chrome\\Application"},
    {L"chrome.exe", L"Chromium\\Application"},
};

} // namespace

std::optional<std::filesystem::path> find_app_browser()
{
    for (auto& browser : known_browsers) {
        if (auto path = registered_program(browser.executable))
            return std::filesystem::path(*path);
        for (const char* root : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
            auto base = environment(root);
            if (!base || base->empty())
                continue;
            std::wstring path = widen(*base) + L"\\" + browser.folder + L"\\" + browser.executable;
            if (is_file(path))
                return std::filesystem::path(path);
        }
    }
    return std::nullopt;
}

Result<std::unique_ptr<WatchedProcess>> start_watched(const std::vector<std::string>& argv)
{
    VERIFY(!argv.empty());
    std::vector<std::wstring> wide;
    for (auto& arg : argv)
        wide.push_back(widen(arg));
    std::wstring line = command_line(wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(wide.front().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, nullptr,
            nullptr, &startup, &info))
        return fail(windows_error_text(GetLastError()));
    CloseHandle(info.hThread);
    return std::unique_ptr<WatchedProcess>(new CreatedProcess(info.hProcess));
}

void show_message(std::string_view title, std::string_view text)
{
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

} // namespace velmora::platform
