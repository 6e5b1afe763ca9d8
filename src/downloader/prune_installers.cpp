#include "downloader/prune_installers.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/ascii_case.h"
#include "downloader/download_registry.h"
#include "downloader/part_record.h"
#include "platform/path_text.h"
#include "settings/data_folders.h"
#include "settings/settings.h"

namespace velmora {

namespace {

// The last dot decides, in any letter case: "setup.1.MSI" counts, while ".zip" has no name before
// its dot and does not.
bool is_installer_name(const std::string& name)
{
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string extension = ascii_lowered(std::string_view(name).substr(dot + 1));
    return extension == "msi" || extension == "zip" || extension == "exe";
}

// Symbolic links and "." / ".." resolved where the path exists, so that two spellings of one folder
// compare equal.
std::filesystem::path resolved(const std::filesystem::path& path)
{
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(path, error);
    // When resolving fails, the path is tidied as text alone, without asking the file system.
    return error ? path.lexically_normal() : real;
}

// Compares whole components, so "/a/bc" is not inside "/a/b", as comparing plain text would have
// it. A path equal to the folder counts as inside.
bool is_inside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    auto folder_end = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first;
    // a trailing separator leaves an empty last component
    return folder_end == folder.end() || (std::next(folder_end) == folder.end() && folder_end->empty());
}

struct Candidate {
    std::filesystem::path path;
    std::filesystem::file_time_type written;
};

} // namespace

void prune_installers(DownloadRegistry& registry, const std::filesystem::path& finished,
    const std::vector<std::filesystem::path>& install_folders)
{
    uint32_t keep = std::max<uint32_t>(load_settings().keep_installers, 1);

    std::error_code error;
    std::filesystem::directory_iterator it(default_download_dir(), error);
    if (error)
        return;
    std::vector<Candidate> candidates;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || !is_installer_name(platform::path_text(it->path().filename())))
            continue;
        auto written = it->last_write_time(entry_error);
        if (entry_error)
            continue;
        candidates.push_back({it->path(), written});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.written > b.written; });

    auto protected_paths = registry.paths();
    protected_paths.push_back(finished);
    // A product unpacked into the download folder keeps its programs: they are not installers.
    std::vector<std::filesystem::path> folders;
    for (auto& folder : install_folders) {
        if (!folder.empty())
            folders.push_back(resolved(folder));
    }
    for (size_t i = keep; i < candidates.size(); ++i) {
        auto& path = candidates[i].path;
        if (std::find(protected_paths.begin(), protected_paths.end(), path) != protected_paths.end())
            continue;
        auto real = resolved(path);
        if (std::any_of(folders.begin(), folders.end(), [&](auto& folder) { return is_inside(real, folder); }))
            continue;
        std::error_code ignored;
        if (std::filesystem::remove(path, ignored))
            std::filesystem::remove(part_record_path(path), ignored);
    }
}

} // namespace velmora
