#pragma once

#include <optional>
#include <string>

namespace velmora::platform {

// The folder chooser available without a window: the desktop's dialog program when there is one.
// nullopt when the user cancels or no chooser can be shown.
std::optional<std::string> pick_folder_without_window(const std::string& title, const std::string& start = {});

} // namespace velmora::platform
