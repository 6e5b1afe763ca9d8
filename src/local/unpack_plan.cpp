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
        planned.written.folder = entry.folder;
        for (auto& part : *relative)
            planned.written.components.push_back(platform::path_text(part));
        // A name with no component left ("a/..") is the target itself.
        if (planned.written.components.empty())
            continue;
        planned.kind = planned.written.folder ? PlannedEntry::Kind::folder : PlannedEntry::Kind::file;
        planned.shown = target / *relative;
        planned.executable = entry.owner_executable;
        planned.size = entry.size;
    }
    return plan;
}

// Walks each path from its top component down and records every prefix as a folder, the last one
// as the entry's own kind. A file "A/b" records "a" as a folder and "a/b" as a file; a later file
// "a" then clashes with the recorded folder.
bool entries_collide(const std::vector<PlannedEntry>& plan)
{
    enum class Use { folder, file };
    std::unordered_map<std::string, Use> uses;
    // Records that `path` is used as `use`; false when that clashes with an earlier use.
    auto use = [&](const std::string& path, Use as) {
        auto [it, added] = uses.try_emplace(path, as);
        // Only folder on folder may repeat, since many entries share parents and a folder may also
        // have an entry of its own.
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

std::vector<std::vector<size_t>> folder_runs(
    const std::vector<PlannedEntry>& plan, size_t run_length, uint64_t run_bytes)
{
    // Each folder's runs, the folders in the order the directory first names them.
    struct Folder {
        std::vector<std::vector<size_t>> runs;
        uint64_t open_run_bytes = 0;
    };
    std::unordered_map<std::string, size_t> folder_of_parent;
    std::vector<Folder> folders;
    for (size_t index = 0; index < plan.size(); ++index) {
        // The parent's components, each closed by '/', form the key: "a/b/c.txt" gives "a/b/", and
        // a top-level entry gives the empty key. Skipped entries have no components and so join
        // the top-level runs; they are still handed out, and each index appears exactly once.
        std::string parent;
        const auto& parts = plan[index].written.components;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parent.append(parts[i]).push_back('/');
        auto [it, added] = folder_of_parent.try_emplace(parent, folders.size());
        if (added)
            folders.emplace_back();
        auto& folder = folders[it->second];
        // The byte count is tested before adding, so a run may overshoot by its last entry. With
        // run_bytes 100 and sizes 60, 70, 10, the first run takes 60 and 70 (130 in all) and the
        // 10 opens the next.
        if (folder.runs.empty() || folder.runs.back().size() == run_length || folder.open_run_bytes >= run_bytes) {
            folder.runs.emplace_back();
            folder.open_run_bytes = 0;
        }
        folder.runs.back().push_back(index);
        folder.open_run_bytes += plan[index].size;
    }
    std::vector<std::vector<size_t>> order;
    // Each turn takes one run from every folder that still has one: runs A0, A1, A2 and B0 come
    // out as A0, B0, A1, A2. The first turn that finds nothing ends the loop.
    for (size_t turn = 0;; ++turn) {
        bool any = false;
        for (auto& folder : folders) {
            if (turn < folder.runs.size()) {
                order.push_back(std::move(folder.runs[turn]));
                any = true;
            }
        }
        if (!any)
            break;
    }
    return order;
}

} // namespace velmora
