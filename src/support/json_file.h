#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// Reads a whole JSON document; nullopt when the file is missing, unreadable or not JSON.
std::optional<Json> read_json_file(const std::filesystem::path& path);

// Writes `value` with two-space indentation, member order kept, no BOM and no final line break,
// replacing the file atomically. The error is "写入文件失败：" + the system's description.
Result<void> write_json_file(const std::filesystem::path& path, const Json& value);

// Moves a data file that is there but could not be read out of the way before it is written over,
// so that what it held is not lost: it becomes "<name>.bad-<yyyyMMdd-HHmmss>" (UTC) beside itself,
// and of such copies only the newest three stay. Failures are ignored; the write goes on.
void keep_unreadable_copy(const std::filesystem::path& path);

// Creates `folder` with its parents; the error is "创建目录失败：" + the system's description.
Result<void> create_folder(const std::filesystem::path& folder);

} // namespace velmora
