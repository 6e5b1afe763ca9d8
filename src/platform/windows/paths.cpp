/*
 * Reads environment variables as UTF-16 and derives the program's data and download folders from
 * them. Both folders fall back to the current folder when their variable is unset or not valid
 * UTF-16.
 */
#include "platform/paths.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

// The variable's value as the system holds it; nullopt when unset or not Unicode text.
std::optional<std::wstring> wide_environment(const wchar_t* name)
{
    std::wstring value(64, L'\0');
    for (;;) {
        // An empty value also gives length 0 and may leave the last error untouched, so a stale
        // ERROR_ENVVAR_NOT_FOUND must be cleared first.
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            value.clear(); // set but empty
            break;
        }
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        // A 100-character value returns 101 here, then 100 on the next pass, which fits; the loop
        // also covers a value that grows between calls.
        value.resize(length); // the size asked for includes the terminating NUL
    }
    if (!is_valid_utf16(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> environment(const char* name)
{
    auto value = wide_environment(widen(name).c_str());
    if (!value)
        return std::nullopt;
    return narrow(*value);
}

std::filesystem::path data_folder()
{
    if (auto appdata = wide_environment(L"APPDATA"))
        return std::filesystem::path(*appdata) / L"Velmora";
    return std::filesystem::path(L".") / L"Velmora";
}

std::filesystem::path download_folder()
{
    if (auto local = wide_environment(L"LOCALAPPDATA"))
        return std::filesystem::path(*local) / L"Velmora" / L"downloads";
    return std::filesystem::path(L".") / L"Velmora" / L"downloads";
}

std::optional<std::string> system_ca_folder() { return std::nullopt; }

} // namespace velmora::platform
