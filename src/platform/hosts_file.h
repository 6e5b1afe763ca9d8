#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::platform {

// The hosts file the GitHub repair reads and writes: VELMORA_HOSTS_FILE when set, else the
// system's own.
std::filesystem::path hosts_file_path();

// The whole file as bytes; the error is the system's description (no prefix).
Result<std::string> read_hosts_file(const std::filesystem::path& path);

// Replaces the content of the hosts file with `text` through one copy run with administrator
// rights, which the system asks the user to grant each time. The errors are complete texts:
// "写入临时文件失败：…" (the new text could not be staged), "提权失败：…" (the launcher could not
// be started) and "写入 hosts 被取消或失败，未做任何修改" (refused, or the copy failed).
Result<void> write_hosts_file_elevated(const std::filesystem::path& path, std::string_view text);

} // namespace velmora::platform
