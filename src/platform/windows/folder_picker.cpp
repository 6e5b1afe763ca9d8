#include "platform/folder_picker.h"

#include "base/utf8.h"
#include "platform/windows/powershell_scripts.h"
#include "platform/windows/system_programs.h"

namespace velmora::platform {

// The dialog belongs to the PowerShell process, so it works without a window of ours.
std::optional<std::string> pick_folder_without_window(const std::string& title, const std::string& start)
{
    auto run = run_powershell(
        {L"-NoProfile", L"-STA", L"-NonInteractive"}, folder_dialog_script(title, start), ErrorStream::capture);
    if (!run)
        return std::nullopt;
    std::string_view output = run->output;
    // A byte-order mark is never part of a path.
    if (output.starts_with("\xEF\xBB\xBF"))
        output.remove_prefix(3);
    auto chosen = trim(to_valid_utf8(output));
    if (chosen.empty())
        return std::nullopt;
    return chosen;
}

} // namespace velmora::platform
