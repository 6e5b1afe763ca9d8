/*
 * Pins down the exact text of the one-line PowerShell scripts and the reading of marker lines,
 * without starting PowerShell. Values are inserted as single-quoted literals, so the samples carry
 * apostrophes to show them doubled.
 */
#include <doctest/doctest.h>

#include "platform/windows/powershell_scripts.h"

namespace velmora {

TEST_CASE("PowerShellScripts: folder dialog shows the description and prints the choice")
{
    CHECK(folder_dialog_script("选择Liros工作室软件的安装文件夹")
        == "[Console]::OutputEncoding = [Text.Encoding]::UTF8; "
           "Add-Type -AssemblyName System.Windows.Forms | Out-Null; $d = New-Object "
           "System.Windows.Forms.FolderBrowserDialog; $d.Description = '选择Liros工作室软件的安装文件夹'; if "
           "($d.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { Write-Output $d.SelectedPath }");
    CHECK(folder_dialog_script("it's").find("$d.Description = 'it''s';") != std::string::npos);
}

TEST_CASE("PowerShellScripts: product version reads the literal path")
{
    // -LiteralPath matters for the brackets: with -Path, [x] would be a wildcard matching the
    // single character x.
    CHECK(product_version_script("C:\\Apps\\Bob's [x]\\a.exe")
        == "[Console]::OutputEncoding = [Text.Encoding]::UTF8; "
           "(Get-Item -LiteralPath 'C:\\Apps\\Bob''s [x]\\a.exe').VersionInfo.ProductVersion");
}

TEST_CASE("PowerShellScripts: the hosts file is replaced from beside it, and every path is quoted")
{
    // The new text is first copied next to the hosts file because File.Replace needs both files on
    // one volume, and the temporary folder may be on another. Replace also needs an existing
    // destination, so a missing hosts file is handled by a move. With 'Stop', a failing cmdlet
    // raises an error that reaches the catch block, which deletes the copy and exits with 1.
    CHECK(hosts_replace_script("C:\\Users\\O'Neil\\AppData\\Local\\Temp\\velmora_hosts_new.txt",
              "C:\\Windows\\System32\\drivers\\etc\\hosts")
        == "$ErrorActionPreference = 'Stop'; $hosts = 'C:\\Windows\\System32\\drivers\\etc\\hosts'; "
           "$new = $hosts + '.velmora-new'; try { Copy-Item -LiteralPath "
           "'C:\\Users\\O''Neil\\AppData\\Local\\Temp\\velmora_hosts_new.txt' -Destination $new -Force; "
           "if (Test-Path -LiteralPath $hosts) { [System.IO.File]::Replace($new, $hosts, $null) } else { "
           "Move-Item -LiteralPath $new -Destination $hosts -Force } } catch { Remove-Item -LiteralPath $new -Force "
           "-ErrorAction SilentlyContinue; exit 1 }");
    // The script path keeps its spaces: Start-Process passes the list on unquoted. The elevated
    // script's exit code is the outer one's.
    CHECK(elevation_command("C:\\Users\\Li Wei O'Neil\\AppData\\Local\\Temp\\velmora_apply_hosts.ps1")
        == "$p = Start-Process powershell -Verb RunAs -Wait -PassThru -WindowStyle Hidden -ArgumentList "
           "@('-NoProfile','-NonInteractive','-ExecutionPolicy','Bypass','-File',"
           "'\"C:\\Users\\Li Wei O''Neil\\AppData\\Local\\Temp\\velmora_apply_hosts.ps1\"'); exit $p.ExitCode");
}

TEST_CASE("PowerShellScripts: markers are whole trimmed lines")
{
    // The rejected lines show why a plain search is not enough: "startMenu=10" and "xstartMenu=1"
    // both contain the marker, and "StartMenu=1" differs only in case.
    struct Case {
        const char* output;
        bool start_menu;
    } cases[] = {
        {"startMenu=1\r\ndesktop=0\r\n", true},
        {"  startMenu=1  \n", true},
        {"desktop=1\nstartMenu=1", true}, // last line without a line feed
        {"startMenu=0\r\n", false},
        {"startMenu=10\n", false},
        {"xstartMenu=1\n", false},
        {"StartMenu=1\n", false},
        {"", false},
    };
    for (auto& c : cases) {
        CAPTURE(c.output);
        CHECK(has_marker(c.output, "startMenu") == c.start_menu);
    }
}

} // namespace velmora
