#include "platform/shortcuts.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

#include "base/texts.h"
#include "base/utf8.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/powershell_text.h"
#include "platform/windows/system_programs.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

// A folder of the user's shell (CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY), the same that the script's
// [Environment]::GetFolderPath names; empty when the shell does not say.
std::filesystem::path shell_folder(int which)
{
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return {};
    return std::filesystem::path(folder);
}

// Where each block of the script saves its shortcut, for the record of what was made.
void note_saved_files(const ShortcutRequest& request, ShortcutOutcome& outcome)
{
    auto name = path_from_utf8(request.file_stem + ".lnk");
    auto note = [&](bool saved, const std::filesystem::path& folder) {
        if (saved && !folder.empty())
            outcome.saved_files.push_back(folder / name);
    };
    note(outcome.start_menu, [] {
        auto programs = shell_folder(CSIDL_PROGRAMS);
        return programs.empty() ? programs : programs / path_from_utf8(texts::local_menu_folder);
    }());
    note(outcome.desktop, shell_folder(CSIDL_DESKTOPDIRECTORY));
    auto appdata = environment("APPDATA");
    note(outcome.taskbar,
        appdata ? path_from_utf8(*appdata) / L"Microsoft" / L"Internet Explorer" / L"Quick Launch" / L"User Pinned"
                / L"TaskBar"
                : std::filesystem::path());
}

} // namespace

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
    note_saved_files(request, outcome);
    return outcome;
}

} // namespace velmora::platform
