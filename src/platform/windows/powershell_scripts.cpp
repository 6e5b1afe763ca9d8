#include "platform/windows/powershell_scripts.h"

#include "base/utf8.h"
#include "platform/windows/powershell_text.h"

namespace velmora {

std::string folder_dialog_script(std::string_view description, std::string_view start)
{
    return std::string(ps_utf8_output)
        + "Add-Type -AssemblyName System.Windows.Forms | Out-Null; "
          "$d = New-Object System.Windows.Forms.FolderBrowserDialog; $d.Description = "
        + ps_quote(description) + (start.empty() ? "" : "; $d.SelectedPath = " + ps_quote(start))
        + "; if ($d.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { Write-Output $d.SelectedPath }";
}

std::string product_version_script(std::string_view executable)
{
    return std::string(ps_utf8_output) + "(Get-Item -LiteralPath " + ps_quote(executable)
        + ").VersionInfo.ProductVersion";
}

std::string hosts_replace_script(std::string_view source, std::string_view destination)
{
    return "$ErrorActionPreference = 'Stop'; $hosts = " + ps_quote(destination)
        + "; $new = $hosts + '.velmora-new'; try { Copy-Item -LiteralPath " + ps_quote(source)
        + " -Destination $new -Force; if (Test-Path -LiteralPath $hosts) { [System.IO.File]::Replace($new, $hosts, "
          "$null) } else { Move-Item -LiteralPath $new -Destination $hosts -Force } } catch { Remove-Item "
          "-LiteralPath $new -Force -ErrorAction SilentlyContinue; exit 1 }";
}

std::string elevation_command(std::string_view script_path)
{
    // Start-Process joins the list with spaces and quotes nothing, so a path with a space (a user
    // named "Li Wei") would reach the elevated PowerShell as two arguments: the path carries its
    // own double quotes, which a Windows path can never contain.
    return "$p = Start-Process powershell -Verb RunAs -Wait -PassThru -WindowStyle Hidden -ArgumentList "
           "@('-NoProfile','-NonInteractive','-ExecutionPolicy','Bypass','-File',"
        + ps_quote("\"" + std::string(script_path) + "\"") + "); exit $p.ExitCode";
}

bool has_marker(std::string_view output, std::string_view key)
{
    std::string wanted = std::string(key) + "=1";
    while (!output.empty()) {
        auto end = output.find('\n');
        auto line = output.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trim(line) == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        output.remove_prefix(end + 1);
    }
    return false;
}

} // namespace velmora
