#include "platform/shortcuts.h"

#include "base/utf8.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/powershell_text.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

// One PowerShell script makes every requested .lnk through WScript.Shell; each block reports itself
// with a marker line, so one failing place does not hide the others.
Result<ShortcutOutcome> save_shortcuts(const ShortcutRequest& request)
{
    auto target = path_text(request.target);
    ShortcutScriptValues values;
    values.target = target;
    values.work = request.work_folder.empty() ? "." : path_text(request.work_folder);
    values.icon = target + ",0";
    values.link_name = request.file_stem + ".lnk";
    values.start_menu = request.start_menu;
    values.desktop = request.desktop;
    values.taskbar = request.taskbar;

    auto run = TRY(run_powershell({L"-NoProfile", L"-NonInteractive", L"-ExecutionPolicy", L"Bypass"},
        shortcut_script(values), ErrorStream::capture));
    auto output = to_valid_utf8(run.output);
    ShortcutOutcome outcome;
    outcome.start_menu = has_marker(output, "startMenu");
    outcome.desktop = has_marker(output, "desktop");
    outcome.taskbar = has_marker(output, "taskbar");
    outcome.diagnostics = trim(to_valid_utf8(run.errors));
    return outcome;
}

} // namespace velmora::platform
