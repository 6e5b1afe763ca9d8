#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/path_text.h"

namespace velmora::zip {

// The relative path an entry may be written to, or nullopt when the name must be skipped: it holds
// a NUL, starts at a root ("/", "\") or a drive ("C:"), or climbs with ".." above the top. Both "/"
// and "\" separate components; "." and empty components vanish and ".." steps back within the
// name, so the result never leaves the folder it is joined to. A name that leaves no component
// (".", "a/..") is the top folder itself and yields an empty path.
// Under Windows' rules each component is then cleaned as a download's file name is
// (safe_file_name): a name Windows would change or take for a device ("a. ", "CON", "aux.txt")
// gets the name it can keep, so that what is written is where the path says.
std::optional<std::filesystem::path> safe_relative_path(
    std::string_view name, bool windows_rules = platform::windows_names());

// True when the name denotes a folder (it ends with "/" or "\").
bool is_folder_name(std::string_view name);

} // namespace velmora::zip
