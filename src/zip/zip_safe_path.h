#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::zip {

// The relative path an entry may be written to, or nullopt when the name must be skipped: it holds
// a NUL, starts at a root ("/", "\") or a drive ("C:"), or climbs with ".." above the top. Both "/"
// and "\" separate components; "." and empty components vanish and ".." steps back within the
// name, so the result never leaves the folder it is joined to. A name that leaves no component
// (".", "a/..") is the top folder itself and yields an empty path.
std::optional<std::filesystem::path> safe_relative_path(std::string_view name);

// True when the name denotes a folder (it ends with "/" or "\").
bool is_folder_name(std::string_view name);

} // namespace velmora::zip
