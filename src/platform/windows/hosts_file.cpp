#include "platform/hosts_file.h"

#include <windows.h>

#include "base/texts.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/write_all.h"

namespace velmora::platform {

namespace {

constexpr const wchar_t* system_hosts = L"C:\\Windows\\System32\\drivers\\etc\\hosts";
constexpr const wchar_t* staged_name = L"velmora_hosts_new.txt";
constexpr const wchar_t* script_name = L"velmora_apply_hosts.ps1";

// Windows PowerShell reads a script without a byte-order mark in the system's ANSI code page, which
// would garble a temporary folder under a Chinese user name; with the mark it reads UTF-8.
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// The user's own temporary folder, with its closing backslash.
Result<std::filesystem::path> temp_folder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(DWORD(folder.size()), folder.data());
    if (length > folder.size()) {
        folder.resize(length);
        length = GetTempPathW(DWORD(folder.size()), folder.data());
    }
    if (length == 0)
        return fail(windows_error_text(GetLastError()));
    folder.resize(length);
    return std::filesystem::path(folder);
}

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view bytes)
{
    OwnedHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(windows_error_text(GetLastError()));
    if (!write_all(file.get(), bytes))
        return fail(windows_error_text(GetLastError()));
    if (!file.close())
        return fail(windows_error_text(GetLastError()));
    return {};
}

} // namespace

std::filesystem::path hosts_file_path()
{
    if (auto chosen = environment("VELMORA_HOSTS_FILE"); chosen && !chosen->empty())
        return std::filesystem::path(widen(*chosen));
    return system_hosts;
}

Result<std::string> read_hosts_file(const std::filesystem::path& path) { return read_regular_file(path); }

bool hosts_file_keeps_lf_lines() { return false; }

// The program runs without administrator rights: the new bytes and a one-line script are left in
// the user's temporary folder, and an elevated PowerShell, which raises the consent prompt, writes
// them beside the hosts file and replaces it. Both files stay; the next write replaces them.
Result<void> write_hosts_file_elevated(const std::filesystem::path& path, std::string_view bytes)
{
    auto folder = temp_folder();
    if (!folder)
        return fail(texts::hosts_temp_write_failed, folder.error().text);
    auto staged = *folder / staged_name;
    if (auto written = write_whole_file(staged, bytes); !written)
        return fail(texts::hosts_temp_write_failed, written.error().text);

    auto script = *folder / script_name;
    auto replace = std::string(utf8_mark) + hosts_replace_script(path_text(staged), path_text(path));
    if (auto written = write_whole_file(script, replace); !written)
        return fail(texts::hosts_script_write_failed, written.error().text);

    auto run = run_powershell({L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass"},
        elevation_command(path_text(script)), ErrorStream::discard);
    if (!run)
        return fail(texts::elevation_failed, run.error().text);
    // 0 says the script ran to its end; the caller still reads the file again to see the result.
    if (run->exit_code != 0)
        return fail(texts::hosts_write_cancelled);
    return {};
}

} // namespace velmora::platform
