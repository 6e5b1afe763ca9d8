#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace velmora {

// Starts the Windows Installer on a downloaded package and returns without waiting.
Result<void> install_package(const std::filesystem::path& package);

// Starts the product's recorded or detected executable.
Result<void> launch_app(const std::string& product_id);

// Starts the product's uninstaller (true) or, when it has none, forgets its records (false).
Result<bool> uninstall_app(const std::string& product_id);

// Opens a folder, or a file's folder with the file selected.
Result<void> open_folder(const std::string& path);

// Opens an http or https link in the default browser.
Result<void> open_url(const std::string& url);

} // namespace velmora
