#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora::platform {

// Opens the file manager on a file's folder with the file selected; when the file manager cannot
// select, its folder is opened. Errors are the system's description.
Result<void> show_file_in_file_manager(const std::filesystem::path& file);

// Opens a folder in the file manager (the desktop's default handler for folders).
Result<void> open_folder_in_file_manager(const std::filesystem::path& folder);

// Hands a web address to the desktop's default handler as data: no command interpreter ever
// parses it.
Result<void> open_web_link(const std::string& url);

} // namespace velmora::platform
