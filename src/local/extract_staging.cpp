/*
 * Unpacked files wait in a staging folder and reach the target by moves that a journal can take
 * back. make() picks the place, creates the folder with its two subfolders and returns the object
 * that owns them; the caller fills content() and then calls move_into(). That call sorts top names
 * into folders moved whole and folders merged file by file, and plays its journal backwards when a
 * step fails. The destructor deletes what is left in the staging folder, replaced files included,
 * so undoing is possible only inside move_into().
 */
#include "local/extract_staging.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/text_fill.h"
#include "base/texts.h"
#include "platform/path_text.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::FolderHandle;

ExtractStaging::ExtractStaging(
    FolderHandle holder, std::string name, FolderHandle root, FolderHandle content, FolderHandle replaced)
    : m_holder(std::move(holder)), m_name(std::move(name)), m_root(std::move(root)), m_content(std::move(content)),
      m_replaced(std::move(replaced))
{
}

// A moved-from optional still holds a value, so the holder is exchanged for nullopt; otherwise the
// destructor of `other` would delete the folder the new object now owns.
ExtractStaging::ExtractStaging(ExtractStaging&& other) noexcept
    : m_holder(std::exchange(other.m_holder, std::nullopt)), m_name(std::move(other.m_name)),
      m_root(std::move(other.m_root)), m_content(std::move(other.m_content)), m_replaced(std::move(other.m_replaced))
{
}

ExtractStaging::~ExtractStaging()
{
    if (m_holder)
        m_holder->remove_tree(m_name);
}

Result<ExtractStaging> ExtractStaging::make(const fs::path& target, const FolderHandle& target_folder)
{
    auto build = [](FolderHandle holder, std::string name) -> Result<ExtractStaging> {
        auto made = [&]() -> Result<ExtractStaging> {
            // The folder already exists under its unique name, so it is only opened here; the two
            // below it are created.
            auto root = TRY(holder.folder(name, false));
            auto content = TRY(root.folder("content", true));
            auto replaced = TRY(root.folder("replaced", true));
            // The holder is given away only once nothing more can fail, so the failure branch
            // below can still use it to remove the half-built folder.
            return ExtractStaging(std::move(holder), name, std::move(root), std::move(content), std::move(replaced));
        }();
        if (!made) {
            holder.remove_tree(name);
            return fail(texts::create_folder_failed, made.error().text);
        }
        return made;
    };

    // Beside the target: "D:\Apps\.Foo.velmora-…" for "D:\Apps\Foo".
    fs::path base = target.has_filename() ? target : target.parent_path();
    // "D:\Apps\Foo\" has no file name, so its parent path "D:\Apps\Foo" is used and gives "Foo". A
    // bare root gives an empty name and takes the way inside the target.
    auto name = platform::path_text(base.filename());
    if (!name.empty() && name != "." && name != "..") {
        auto parent = base.parent_path().empty() ? fs::path(".") : base.parent_path();
        // move_into() relies on renames, which cannot cross file systems, hence the check. When
        // opening, checking or creating fails here, control falls through to a folder inside the
        // target; a failure within build() is returned at once.
        if (auto holder = FolderHandle::open(parent); holder && holder->same_file_system(target_folder)) {
            if (auto made = holder->make_unique_folder("." + name + ".velmora-"))
                return build(std::move(*holder), *made);
        }
    }
    auto holder = FolderHandle::open(target);
    if (!holder)
        return fail(texts::create_folder_failed, holder.error().text);
    auto made = holder->make_unique_folder(".velmora-staging-");
    if (!made)
        return fail(texts::create_folder_failed, made.error().text);
    return build(std::move(*holder), *made);
}

Result<void> ExtractStaging::move_into(
    const FolderHandle& target, const fs::path& target_path, const std::vector<Entry>& entries)
{
    using Components = std::vector<std::string>;
    struct Undo {
        enum class Step { remove_new, restore_old, remove_folder, move_back } step;
        const FolderHandle* folder;
        std::string name;
        std::string kept; // the replaced file's name in m_replaced
    };
    // One record is added after each change that succeeded, so the journal describes exactly what
    // has to be undone.
    std::vector<Undo> journal;
    // Journal records point at the handles held here, which stay at their addresses until the
    // function returns. The two caches are separate because the same components name different
    // folders in the target and in the content.
    std::map<Components, std::unique_ptr<FolderHandle>> target_folders, content_folders;
    size_t kept_count = 0;

    // The folder of the first `count` components below `root`, made where missing when `create`.
    auto folder_of = [&](const FolderHandle& root, std::map<Components, std::unique_ptr<FolderHandle>>& cache,
                         const Components& components, size_t count, bool create) -> Result<const FolderHandle*> {
        const FolderHandle* at = &root;
        Components key;
        for (size_t i = 0; i < count; ++i) {
            // The key is the whole path so far: for a/b/c with a count of 2 it is {a}, then {a,
            // b}. Equal names at different depths therefore stay apart.
            key.push_back(components[i]);
            if (auto found = cache.find(key); found != cache.end()) {
                at = found->second.get();
                continue;
            }
            // Asked before the folder is opened, since afterwards a new folder looks like an old
            // one; only those made here may be removed by the undo.
            bool made = create && at->kind(components[i]) == FolderHandle::Kind::missing;
            auto next = at->folder(components[i], create);
            if (!next)
                return fail(texts::create_folder_failed, next.error().text);
            if (made)
                journal.push_back({Undo::Step::remove_folder, at, components[i], {}});
            at = (cache[key] = std::make_unique<FolderHandle>(std::move(*next))).get();
        }
        return at;
    };

    // A top folder the target does not have yet goes over whole, in one rename, however many
    // entries it holds: the usual first install is a handful of renames.
    // Each top name is looked at once, however many entries lie below it.
    std::set<std::string> whole, present;
    // With bin/app.exe, bin/lib/x.dll and readme.txt and no bin in the target, `whole` becomes
    // {bin}; readme.txt is a top-level file and gets its own move. The choice is settled before
    // anything moves, so folders made later cannot change it.
    for (auto& entry : entries) {
        const auto& top = entry.components.front();
        if (!(entry.folder || entry.components.size() > 1) || whole.contains(top) || present.contains(top))
            continue;
        (target.kind(top) == FolderHandle::Kind::missing ? whole : present).insert(top);
    }

    // A lambda, so that every early return, those of TRY included, ends at the one place that
    // undoes the journal.
    auto moved = [&]() -> Result<void> {
        std::set<Components> done;
        std::set<std::string> moved_whole;
        for (auto& entry : entries) {
            const auto& top = entry.components.front();
            if (whole.contains(top)) {
                // The first entry below this top name carried the rest along.
                if (!moved_whole.insert(top).second)
                    continue;
                if (auto in = m_content.move(top, target, top); !in)
                    return fail(
                        fill(texts::portable_file_create_failed, {(target_path / top).string(), in.error().text}));
                journal.push_back({Undo::Step::move_back, &target, top, {}});
                continue;
            }
            // A repeated path has already left the content; going on would set aside the file just
            // moved in and then find no source for it.
            if (!done.insert(entry.components).second)
                continue;
            const auto& parts = entry.components;
            if (entry.folder) {
                TRY(folder_of(target, target_folders, parts, parts.size(), true));
                continue;
            }
            auto into = TRY(folder_of(target, target_folders, parts, parts.size() - 1, true));
            // Content folders are not created: the entry to move must already lie there.
            auto from = TRY(folder_of(m_content, content_folders, parts, parts.size() - 1, false));
            const auto& name = parts.back();
            fs::path shown = target_path;
            for (auto& part : parts)
                shown /= platform::path_from_utf8(part);
            auto failed = [&](const Error& error) {
                return fail(fill(texts::portable_file_create_failed, {platform::path_text(shown), error.text}));
            };
            // The file it replaces waits in the staging folder until every entry is in.
            if (auto there = into->kind(name);
                there == FolderHandle::Kind::file || there == FolderHandle::Kind::other) {
                // Numbers keep equal names apart: a/x.dll and b/x.dll wait as 0 and 1.
                std::string kept = std::to_string(kept_count++);
                if (auto aside = into->move(name, m_replaced, kept); !aside)
                    return failed(aside.error());
                // Recorded before the new file goes in, so that the old one returns even if that
                // next move fails.
                journal.push_back({Undo::Step::restore_old, into, name, kept});
            }
            if (auto in = from->move(name, *into, name); !in)
                return failed(in.error());
            journal.push_back({Undo::Step::remove_new, into, name, {}});
        }
        return {};
    }();
    if (moved)
        return {};
    // Newest first: a new file must be gone before the old one takes its name back, and a folder
    // must be emptied before it is removed. The error returned stays that of the step that failed.
    for (auto step = journal.rbegin(); step != journal.rend(); ++step) {
        switch (step->step) {
        case Undo::Step::remove_new:
        case Undo::Step::remove_folder:
            (void)step->folder->remove(step->name);
            break;
        case Undo::Step::restore_old:
            (void)m_replaced.move(step->kept, *step->folder, step->name);
            break;
        case Undo::Step::move_back:
            (void)step->folder->move(step->name, m_content, step->name);
            break;
        }
    }
    return moved;
}

} // namespace velmora
