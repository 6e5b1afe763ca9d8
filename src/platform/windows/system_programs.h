#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/child_process.h"

namespace velmora::platform {

enum class SystemProgram { powershell, msiexec, cmd, explorer, ipconfig };

// The system's own copy of the program, by full path. A bare name would let CreateProcessW find a
// file of that name in our own folder or the current one first, where a download can put it.
std::wstring system_program(SystemProgram program);

// Runs Windows PowerShell on a script to its end: `options` come before "-Command" and the script.
Result<ChildRun> run_powershell(const std::vector<std::wstring>& options, std::string_view script, ErrorStream errors);

} // namespace velmora::platform
