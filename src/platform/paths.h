#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// An environment variable's value, or nullopt when it is unset or not valid UTF-8.
std::optional<std::string> environment(const char* name);

// Where the program keeps its small documents and its downloads (not created here).
std::filesystem::path data_folder();
std::filesystem::path download_folder();

} // namespace velmora::platform
