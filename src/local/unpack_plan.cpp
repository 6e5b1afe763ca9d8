#include "local/unpack_plan.h"

#include <unordered_map>

#include "platform/path_text.h"
#include "support/lower_case.h"
#include "zip/zip_safe_path.h"

namespace velmora {

namespace fs = std::filesystem;

std::vector<PlannedEntry> plan_entries(const zip::Archive& archive, const fs::path& target)
{
    std::vector<PlannedEntry> plan(archive.entry_count());
    for (size_t index = 0; index < plan.size(); ++index) {
        const zip::EntryInfo& entry = archive.entry(index);
        auto relative = zip::safe_relative_path(entry.name);
        if (!relative)
            continue;
        PlannedEntry& planned = plan[index];
        planned.written.folder = zip::is_folder_name(entry.name);
        for (auto& part : *relative)
            planned.written.components.push_back(platform::path_text(part));
        // A name with no component left ("a/..") is the target itself.
        if (planned.written.components.empty())
            continue;
        planned.kind = planned.written.folder ? PlannedEntry::Kind::folder : PlannedEntry::Kind::file;
        planned.shown = target / *relative;
        planned.executable = entry.owner_executable;
    }
    return plan;
}

bool entries_collide(const std::vector<PlannedEntry>& plan)
{
    enum class Use { folder, file };
    std::unordered_map<std::string, Use> uses;
    // Records that `path` is used as `use`; false when that clashes with an earlier use.
    auto use = [&](const std::string& path, Use as) {
        auto [it, added] = uses.try_emplace(path, as);
        return added || (as == Use::folder && it->second == Use::folder);
    };
    for (auto& entry : plan) {
        if (entry.kind == PlannedEntry::Kind::skip)
            continue;
        std::string path;
        const auto& parts = entry.written.components;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i > 0)
                path += '/';
            path += lower_case(parts[i]);
            bool last = i + 1 == parts.size();
            if (!use(path, last && entry.kind == PlannedEntry::Kind::file ? Use::file : Use::folder))
                return true;
        }
    }
    return false;
}

} // namespace velmora
