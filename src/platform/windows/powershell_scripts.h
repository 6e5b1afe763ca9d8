#pragma once

#include <string>
#include <string_view>

// The PowerShell texts of the Windows platform layer beside the shortcut script: every value goes
// into them through ps_quote, so a single quote in a path cannot end its literal.
namespace velmora {

// Makes PowerShell write its output as UTF-8; otherwise a redirected stream is in the console's
// code page (GBK on a Chinese system), and a chosen folder with Chinese letters would arrive garbled.
inline constexpr std::string_view ps_utf8_output = "[Console]::OutputEncoding = [Text.Encoding]::UTF8; ";

// The system folder browser with `description`; prints the chosen folder when the user confirms.
std::string folder_dialog_script(std::string_view description, std::string_view start = {});

// Prints the ProductVersion of an executable's version information.
std::string product_version_script(std::string_view executable);

// The script the elevated PowerShell runs: copies `source` to "<destination>.velmora-new" beside
// `destination`, then puts it in its place ([System.IO.File]::Replace keeps the old file's
// attributes and security; Move-Item when there is none yet), so the old file stays whole until the
// new one is. On any failure the new file goes and the script exits with 1.
std::string hosts_replace_script(std::string_view source, std::string_view destination);

// What the unelevated PowerShell runs: a hidden PowerShell with administrator rights on the script
// file, which raises the system's consent prompt, waited for; it exits with the script's exit code.
// The path is passed in double quotes.
std::string elevation_command(std::string_view script_path);

// True when some line of `output` (split at line feeds, a carriage return before one dropped),
// trimmed of white space, is "<key>=1".
bool has_marker(std::string_view output, std::string_view key);

} // namespace velmora
