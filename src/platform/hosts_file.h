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

// Whether a hosts file whose lines all end in LF keeps LF when rewritten: the system's own files
// are Unix text here; on Windows every line ends in CR LF.
bool hosts_file_keeps_lf_lines();

// Replaces the hosts file with `bytes` through one step run with administrator rights, which the
// system asks the user to grant each time: the bytes go to a new file beside the hosts file (with
// its owner and mode), which is then renamed over it (through a link: over the link's target), so
// the old file stays whole until the new one is; on failure the new file is removed. The errors are
// complete texts: "写入临时文件失败：…" (the bytes could not be staged), "提权失败：…" (the launcher
// could not be started) and "写入 hosts 被取消或失败，未做任何修改" (refused, or the step failed).
Result<void> write_hosts_file_elevated(const std::filesystem::path& path, std::string_view bytes);

} // namespace velmora::platform
