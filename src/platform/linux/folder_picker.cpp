#include "platform/folder_picker.h"

#include "base/utf8.h"
#include "platform/process.h"

namespace velmora::platform {

std::optional<std::string> pick_folder_without_window(const std::string& title, const std::string& start)
{
    if (!find_program("zenity"))
        return std::nullopt;
    std::vector<std::string> command{"zenity", "--file-selection", "--directory", "--title=" + title};
    // A trailing slash opens inside the folder rather than selecting it in its parent.
    if (!start.empty())
        command.push_back("--filename=" + (start.ends_with('/') ? start : start + "/"));
    auto run = run_captured(command);
    if (!run)
        return std::nullopt;
    auto chosen = trim(to_valid_utf8(run->output));
    if (chosen.empty())
        return std::nullopt;
    return chosen;
}

} // namespace velmora::platform
