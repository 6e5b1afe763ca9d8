#pragma once

#include <filesystem>
#include <vector>

namespace velmora::platform {

// The executable files of the processes running now that this user may look at, as full paths;
// processes that cannot be looked at are left out. One pass over the system's process list.
std::vector<std::filesystem::path> running_executables();

// Whether `executable` lies in `folder` or below it, compared as the platform compares paths
// (case-insensitively on Windows), after both are made absolute and normal.
bool lies_in(const std::filesystem::path& executable, const std::filesystem::path& folder);

} // namespace velmora::platform
