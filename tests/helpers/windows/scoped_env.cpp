#include "helpers/scoped_env.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace velmora::test {

const char path_list_separator = ';';

namespace {

// The process environment itself, which the program reads (GetEnvironmentVariableW) and child
// processes inherit; the C run-time's copy would be in the ANSI code page.
std::optional<std::string> read_variable(const std::wstring& name)
{
    std::wstring value(32767, L'\0');
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), DWORD(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return std::nullopt;
    value.resize(length);
    return platform::narrow(value);
}

void write_variable(const std::wstring& name, const std::optional<std::string>& value)
{
    SetEnvironmentVariableW(name.c_str(), value ? platform::widen(*value).c_str() : nullptr);
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name))
{
    m_previous = read_variable(platform::widen(m_name));
    write_variable(platform::widen(m_name), value);
}

ScopedEnv::~ScopedEnv() { write_variable(platform::widen(m_name), m_previous); }

} // namespace velmora::test
