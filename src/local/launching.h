#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"

namespace velmora {

// The event sent when an installer started by install_package exits:
// {"downloadId": …, "exitCode": …}.
inline constexpr const char* installer_ended_event = "install://ended";

// Starts the Windows Installer on a downloaded package and returns without waiting; `ended`, when
// given, hears the installer's exit code on a thread of its own once it exits.
Result<void> install_package(const std::filesystem::path& package, std::function<void(int exit_code)> ended = {});

// Starts the product's recorded or detected executable.
Result<void> launch_app(const std::string& product_id);

// Starts the product's uninstaller (true) or, when it has none, forgets its records (false) and,
// when `remove_files` says so, removes what its extraction unpacked and the shortcuts made to it
// (see remove_unpacked); an uninstaller does its own work, so the flag means nothing then.
Result<bool> uninstall_app(const std::string& product_id, bool remove_files = false);

// Opens a folder, or a file's folder with the file selected.
Result<void> open_folder(const std::string& path);

// Opens an http or https link in the default browser.
Result<void> open_url(const std::string& url);

} // namespace velmora
