#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace velmora {

struct ListedEntry {
    std::filesystem::path path;
    bool is_folder = false;
};

// A folder's entries sorted by name, so that every search over it has one fixed order whatever
// the file system returns; unreadable entries are left out. nullopt when the folder cannot be
// listed.
std::optional<std::vector<ListedEntry>> list_folder(const std::filesystem::path& folder);

// Whether the name's extension is "exe" in any ASCII letter case.
bool has_exe_extension(const std::filesystem::path& path);

} // namespace velmora
