#include "platform/shell_open.h"

#include <system_error>
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/windows/child_process.h"
#include "platform/windows/command_line.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

std::wstring absolute_path(const std::filesystem::path& path)
{
    std::error_code ignored;
    auto out = std::filesystem::absolute(path, ignored);
    return (out.empty() ? path : out.lexically_normal()).native();
}

Result<void> start_explorer(const std::wstring& argument)
{
    return start_detached(command_line({system_program(SystemProgram::explorer), argument}), ChildConsole::inherit);
}

} // namespace

Result<void> show_file_in_file_manager(const std::filesystem::path& file)
{
    return start_explorer(L"/select," + absolute_path(file));
}

Result<void> open_folder_in_file_manager(const std::filesystem::path& folder)
{
    return start_explorer(absolute_path(folder));
}

// The shell's "open" verb on the address: the registered browser receives it as data, and no
// command interpreter ever parses it.
Result<void> open_web_link(const std::string& url)
{
    // The shell may hand the request to COM objects; the documentation asks for an apartment.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto address = widen(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL opened = ShellExecuteExW(&info);
    DWORD code = GetLastError();
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!opened)
        return fail(windows_error_text(code));
    return {};
}

} // namespace velmora::platform
