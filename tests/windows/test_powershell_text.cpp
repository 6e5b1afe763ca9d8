/*
 * Checks the quoting of values for PowerShell and the full text of the shortcut script. The script
 * is a fixed header with three variables, followed by one block for each requested place; each
 * block prints a marker line that tells the caller whether that link was saved.
 */
#include <doctest/doctest.h>

#include "platform/windows/powershell_text.h"

namespace velmora {

TEST_CASE("PowerShellText: doubles single quotes only")
{
    CHECK(ps_escape("") == "");
    // Inside single quotes PowerShell expands neither $env:A nor double quotes, so this text must
    // pass unchanged.
    CHECK(ps_escape("C:\\Tools\\Foo \"x\" $env:A") == "C:\\Tools\\Foo \"x\" $env:A");
    // Each quote is doubled on its own: the one in "it's" becomes two, and the pair after it
    // becomes four.
    CHECK(ps_escape("it's ''") == "it''s ''''");
    CHECK(ps_quote("O'Brien 工作室") == "'O''Brien 工作室'");
}

TEST_CASE("PowerShellText: shortcut script without requests holds header and variables")
{
    // The three flags are left out and count as not requested, so the script ends after the
    // variables.
    ShortcutScriptValues values{
        "C:\\Apps\\Foo\\Foo Editor.exe", "C:\\Apps\\Foo", "C:\\Apps\\Foo\\Foo Editor.exe,0", "Foo Editor.lnk"};
    CHECK(shortcut_script(values)
        == "[Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
           "$ErrorActionPreference = 'Continue'\n"
           "$ws = New-Object -ComObject WScript.Shell\n"
           "$target = 'C:\\Apps\\Foo\\Foo Editor.exe'\n"
           "$work = 'C:\\Apps\\Foo'\n"
           "$icon = 'C:\\Apps\\Foo\\Foo Editor.exe,0'\n");
}

TEST_CASE("PowerShellText: shortcut script blocks in fixed order with quoted values")
{
    ShortcutScriptValues values{
        "C:\\Bob's\\a.exe", "C:\\Bob's", "C:\\Bob's\\a.exe,0", "Bob's Tool.lnk", true, true, true};
    // Each place has its own try block, so an error in one still lets the next run. The "=1"
    // marker comes after Save, so an exception on the way skips it and the catch prints "=0"
    // instead. The Start menu and taskbar blocks create their folder first, while the desktop
    // block uses the folder as it is. The apostrophe is doubled in the link name as well as in the
    // three variables.
    const char* expected
        = "[Console]::OutputEncoding = [Text.Encoding]::UTF8\n"
          "$ErrorActionPreference = 'Continue'\n"
          "$ws = New-Object -ComObject WScript.Shell\n"
          "$target = 'C:\\Bob''s\\a.exe'\n"
          "$work = 'C:\\Bob''s'\n"
          "$icon = 'C:\\Bob''s\\a.exe,0'\n"
          "try {\n"
          "$dir = Join-Path ([Environment]::GetFolderPath('Programs')) 'Liros工作室'\n"
          "New-Item -ItemType Directory -Force -Path $dir | Out-Null\n"
          "$s = $ws.CreateShortcut((Join-Path $dir 'Bob''s Tool.lnk'))\n"
          "$s.TargetPath = $target; $s.WorkingDirectory = $work; $s.IconLocation = $icon; $s.Save()\n"
          "Write-Output 'startMenu=1'\n"
          "} catch { Write-Output 'startMenu=0' }\n"
          "try {\n"
          "$dir = [Environment]::GetFolderPath('Desktop')\n"
          "$s = $ws.CreateShortcut((Join-Path $dir 'Bob''s Tool.lnk'))\n"
          "$s.TargetPath = $target; $s.WorkingDirectory = $work; $s.IconLocation = $icon; $s.Save()\n"
          "Write-Output 'desktop=1'\n"
          "} catch { Write-Output 'desktop=0' }\n"
          "try {\n"
          "$dir = Join-Path $env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar'\n"
          "New-Item -ItemType Directory -Force -Path $dir | Out-Null\n"
          "$s = $ws.CreateShortcut((Join-Path $dir 'Bob''s Tool.lnk'))\n"
          "$s.TargetPath = $target; $s.WorkingDirectory = $work; $s.IconLocation = $icon; $s.Save()\n"
          "Write-Output 'taskbar=1'\n"
          "} catch { Write-Output 'taskbar=0' }\n";
    CHECK(shortcut_script(values) == expected);

    // Clearing two flags must drop their whole blocks. "Programs" and "TaskBar" are usable as
    // probes because they occur only in those blocks and not in the sample values.
    values.start_menu = false;
    values.taskbar = false;
    auto desktop_only = shortcut_script(values);
    CHECK(desktop_only.find("Programs") == std::string::npos);
    CHECK(desktop_only.find("TaskBar") == std::string::npos);
    CHECK(desktop_only.find("Write-Output 'desktop=1'\n") != std::string::npos);
}

} // namespace velmora
