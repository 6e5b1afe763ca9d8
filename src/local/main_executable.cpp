#include <system_error>
#include <utility>
#include <vector>

#include "local/folder_listing.h"
#include "local/installed_apps.h"
#include "platform/path_text.h"
#include "support/file_names.h"

namespace velmora {

namespace fs = std::filesystem;

std::optional<std::string> find_main_executable(
    const fs::path& folder, const std::string& product_id, const std::string& display_name)
{
    for (auto& stem : {display_name, product_id}) {
        // Names from the catalog: "../x" must not lead the search out of the folder.
        auto candidate = folder / platform::path_from_utf8(safe_file_name(stem + ".exe"));
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec))
            return platform::path_text(candidate);
    }

    // Depth first with an explicit stack: a folder's own files before its subfolders, the
    // subfolder pushed last searched first.
    std::vector<std::pair<fs::path, int>> stack = {{folder, 0}};
    while (!stack.empty()) {
        auto [current, depth] = std::move(stack.back());
        stack.pop_back();
        if (depth > 2)
            continue;
        auto entries = list_folder(current);
        if (!entries)
            continue;
        for (auto& entry : *entries) {
            if (entry.is_folder)
                stack.emplace_back(entry.path, depth + 1);
            else if (has_exe_extension(entry.path))
                return platform::path_text(entry.path);
        }
    }
    return std::nullopt;
}

} // namespace velmora
