/*
 * Reads one level of a folder into a vector sorted by name, and tells an executable by its
 * extension; a search that goes deeper lists each subfolder in turn.
 */
#include "local/folder_listing.h"

#include <algorithm>
#include <system_error>

#include "base/ascii_case.h"
#include "platform/path_text.h"

namespace velmora {

namespace fs = std::filesystem;

std::optional<std::vector<ListedEntry>> list_folder(const fs::path& folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::vector<ListedEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code type_ec;
        // A separate error code leaves the loop's `ec` alone. An entry whose type cannot be read
        // counts as not a folder.
        bool is_folder = it->is_directory(type_ec);
        entries.push_back({it->path(), is_folder});
    }
    std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        return a.path.filename().native() < b.path.filename().native();
    });
    return entries;
}

bool has_exe_extension(const fs::path& path)
{
    return equals_ignoring_ascii_case(platform::path_text(path.extension()), ".exe");
}

} // namespace velmora
