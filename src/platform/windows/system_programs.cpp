/*
 * Builds full paths to a few Windows programs from the folders the system itself reports, and runs
 * PowerShell through such a path. run_powershell puts the program, the options and the script into
 * one argument list, turns that into a command line and returns what run_helper reports.
 */
#include "platform/windows/system_programs.h"

#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

std::wstring folder_from(UINT (*query)(LPWSTR, UINT))
{
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = query(folder.data(), UINT(folder.size()));
    // A buffer that is too short makes the query return the size it needs, terminator included; a
    // success returns the length without it. So 260 or more asks again, and the last resize cuts
    // the text to its length.
    if (length >= folder.size()) {
        folder.resize(length);
        length = query(folder.data(), UINT(folder.size()));
    }
    folder.resize(length);
    return folder;
}

} // namespace

std::wstring system_program(SystemProgram program)
{
    auto system = folder_from(GetSystemDirectoryW);
    switch (program) {
    case SystemProgram::powershell:
        return system + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
    case SystemProgram::msiexec:
        return system + L"\\msiexec.exe";
    case SystemProgram::cmd:
        return system + L"\\cmd.exe";
    case SystemProgram::ipconfig:
        return system + L"\\ipconfig.exe";
    case SystemProgram::explorer:
        // explorer.exe lies in the Windows folder itself, not in the system folder below it.
        return folder_from(GetWindowsDirectoryW) + L"\\explorer.exe";
    }
    VERIFY(false);
}

Result<ChildRun> run_powershell(const std::vector<std::wstring>& options, std::string_view script, ErrorStream errors)
{
    std::vector<std::wstring> arguments{system_program(SystemProgram::powershell)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(L"-Command");
    arguments.push_back(widen(script));
    return run_helper(command_line(arguments), errors);
}

} // namespace velmora::platform
