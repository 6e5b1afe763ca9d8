#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Text for a single-quoted PowerShell string: every single quote doubled, nothing else changed.
std::string ps_escape(std::string_view text);

// `text` as a complete single-quoted PowerShell literal.
std::string ps_quote(std::string_view text);

// What the Windows shortcut script needs: the values go into the script only through ps_quote.
struct ShortcutScriptValues {
    std::string target; // the executable
    std::string work; // its folder, "." when it has none
    std::string icon; // "<executable>,0"
    std::string link_name; // "<display name>.lnk"
    bool start_menu = false;
    bool desktop = false;
    bool taskbar = false;
};

// The script that makes the requested .lnk files through WScript.Shell; each requested block prints
// "<key>=1" once its shortcut is saved, "<key>=0" when it failed.
std::string shortcut_script(const ShortcutScriptValues& values);

} // namespace velmora
