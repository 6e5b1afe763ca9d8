#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::platform {

// Replaces the whole content of `path` so that readers see the old file or the new one, never a
// part: the bytes go to a temporary file in the same folder, reach the disk, and are renamed over
// the target. The error is the system's description (no prefix).
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Reads a small file whole; nullopt when missing or unreadable.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// The system's description of an errno-style error number.
std::string system_error_text(int code);

} // namespace velmora::platform
