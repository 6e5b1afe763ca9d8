/*
 * Builds PowerShell source text: quoted literals, and from them the script that saves shortcuts.
 * The script sets up shared variables first, then adds one independent block for each requested
 * place. Each block sets $dir before running the common create and save lines.
 */
#include "platform/windows/powershell_text.h"

#include <initializer_list>

namespace velmora {

std::string ps_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // Inside a single-quoted literal PowerShell reads two quotes as one, so O'Neil becomes
        // O''Neil.
        if (c == '\'')
            out += '\'';
    }
    return out;
}

std::string ps_quote(std::string_view text) { return "'" + ps_escape(text) + "'"; }

namespace {

void add_lines(std::string& script, std::initializer_list<std::string> lines)
{
    for (auto& line : lines) {
        script += line;
        script += '\n';
    }
}

} // namespace

std::string shortcut_script(const ShortcutScriptValues& v)
{
    const std::string save = "$s.TargetPath = $target; $s.WorkingDirectory = $work; $s.IconLocation = $icon; $s.Save()";
    // This is text, not yet run: $dir takes its value from whichever block the line is pasted
    // into, so a block must assign $dir before it.
    const std::string create = "$s = $ws.CreateShortcut((Join-Path $dir " + ps_quote(v.link_name) + "))";
    std::string script;
    add_lines(script,
        {
            "[Console]::OutputEncoding = [Text.Encoding]::UTF8",
            "$ErrorActionPreference = 'Continue'",
            "$ws = New-Object -ComObject WScript.Shell",
            "$target = " + ps_quote(v.target),
            "$work = " + ps_quote(v.work),
            "$icon = " + ps_quote(v.icon),
        });
    // Each place has its own try, so a failure in one still lets the following ones run. The "=1"
    // line comes after Save, so an exception on the way skips it and the catch prints "=0"
    // instead.
    if (v.start_menu) {
        add_lines(script,
            {
                "try {",
                "$dir = Join-Path ([Environment]::GetFolderPath('Programs')) 'Liros工作室'",
                "New-Item -ItemType Directory -Force -Path $dir | Out-Null",
                create,
                save,
                "Write-Output 'startMenu=1'",
                "} catch { Write-Output 'startMenu=0' }",
            });
    }
    // Unlike the other two blocks, this one doesn't create its folder first.
    if (v.desktop) {
        add_lines(script,
            {
                "try {",
                "$dir = [Environment]::GetFolderPath('Desktop')",
                create,
                save,
                "Write-Output 'desktop=1'",
                "} catch { Write-Output 'desktop=0' }",
            });
    }
    // The doubled backslashes are C++ escapes; PowerShell sees single ones.
    if (v.taskbar) {
        add_lines(script,
            {
                "try {",
                "$dir = Join-Path $env:APPDATA 'Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar'",
                "New-Item -ItemType Directory -Force -Path $dir | Out-Null",
                create,
                save,
                "Write-Output 'taskbar=1'",
                "} catch { Write-Output 'taskbar=0' }",
            });
    }
    return script;
}

} // namespace velmora
