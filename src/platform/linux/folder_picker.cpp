/*
 * Runs zenity's folder dialog and takes its output, made valid UTF-8 and trimmed of the line end,
 * as the chosen path; empty output counts as no choice.
 */
#include "platform/folder_picker.h"

#include "base/utf8.h"
#include "platform/process.h"

namespace velmora::platform {

std::optional<std::string> pick_folder_without_window(const std::string& title)
{
    if (!find_program("zenity"))
        return std::nullopt;
    auto run = run_captured({"zenity", "--file-selection", "--directory", "--title=" + title});
    if (!run)
        return std::nullopt;
    auto chosen = trim(to_valid_utf8(run->output));
    if (chosen.empty())
        return std::nullopt;
    return chosen;
}

} // namespace velmora::platform
