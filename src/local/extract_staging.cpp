#include "local/extract_staging.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "base/text_fill.h"
#include "base/texts.h"
#include "local/move_journal.h"
#include "platform/files.h"
#include "platform/path_text.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::FolderHandle;

namespace {

constexpr std::string_view journal_name = "journal";
constexpr std::string_view committed_name = "committed";
constexpr size_t suffix_length = 8; // of make_unique_folder's names

// The staging folders of this process that are in use, by path: finish_interrupted leaves them
// alone. Its lock is held from a folder's making until it is listed, and while leftovers are
// looked at, so that no folder is seen half-made.
struct LiveStagings {
    std::mutex lock;
    std::set<fs::path> roots;
};

LiveStagings& live_stagings()
{
    static LiveStagings stagings;
    return stagings;
}

// Where the staging folder of `target` goes: its parent and a name prefix, or nothing when the
// target has no name to give ("/", ".").
struct StagingPlace {
    fs::path holder;
    std::string prefix;
};

std::optional<StagingPlace> beside(const fs::path& target)
{
    fs::path base = target.has_filename() ? target : target.parent_path();
    auto name = platform::path_text(base.filename());
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return StagingPlace{base.parent_path().empty() ? fs::path(".") : base.parent_path(), "." + name + ".velmora-"};
}

constexpr std::string_view inside_prefix = ".velmora-staging-";

bool is_staging_name(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + suffix_length)
        return false;
    for (char c : name.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

void step_taken(size_t& count)
{
    if (move_step_hook)
        move_step_hook(count);
    ++count;
}

} // namespace

ExtractStaging::ExtractStaging(
    FolderHandle holder, std::string name, FolderHandle root, FolderHandle content, FolderHandle replaced)
    : m_holder(std::move(holder)), m_name(std::move(name)), m_root(std::move(root)), m_content(std::move(content)),
      m_replaced(std::move(replaced))
{
}

ExtractStaging::ExtractStaging(ExtractStaging&& other) noexcept
    : m_holder(std::exchange(other.m_holder, std::nullopt)), m_name(std::move(other.m_name)),
      m_root(std::move(other.m_root)), m_content(std::move(other.m_content)), m_replaced(std::move(other.m_replaced)),
      m_keep(other.m_keep)
{
}

ExtractStaging::~ExtractStaging()
{
    if (!m_holder)
        return;
    if (!m_keep) {
        // The journal first: a crash while the rest goes must not leave it to roll back again over
        // a target that is already whole.
        (void)m_root.remove(journal_name);
        m_holder->remove_tree(m_name);
    }
    std::lock_guard guard(live_stagings().lock);
    live_stagings().roots.erase(m_holder->path() / m_name);
}

Result<ExtractStaging> ExtractStaging::make(const fs::path& target, const FolderHandle& target_folder)
{
    auto build = [](FolderHandle holder, std::string name) -> Result<ExtractStaging> {
        auto made = [&]() -> Result<ExtractStaging> {
            auto root = TRY(holder.folder(name, false));
            auto content = TRY(root.folder("content", true));
            auto replaced = TRY(root.folder("replaced", true));
            live_stagings().roots.insert(holder.path() / name);
            return ExtractStaging(std::move(holder), name, std::move(root), std::move(content), std::move(replaced));
        }();
        if (!made) {
            holder.remove_tree(name);
            return fail(texts::create_folder_failed, made.error().text);
        }
        return made;
    };

    std::lock_guard guard(live_stagings().lock);
    // Beside the target: "D:\Apps\.Foo.velmora-…" for "D:\Apps\Foo".
    if (auto place = beside(target)) {
        if (auto holder = FolderHandle::open(place->holder); holder && holder->same_file_system(target_folder)) {
            if (auto made = holder->make_unique_folder(place->prefix))
                return build(std::move(*holder), *made);
        }
    }
    auto holder = FolderHandle::open(target);
    if (!holder)
        return fail(texts::create_folder_failed, holder.error().text);
    auto made = holder->make_unique_folder(inside_prefix);
    if (!made)
        return fail(texts::create_folder_failed, made.error().text);
    return build(std::move(*holder), *made);
}

Result<void> ExtractStaging::move_into(
    const FolderHandle& target, const fs::path& target_path, const std::vector<Entry>& entries)
{
    using Components = std::vector<std::string>;
    using Kind = FolderHandle::Kind;
    using Folders = std::map<Components, std::unique_ptr<FolderHandle>>;

    // The folder of the first `count` components below `root`, opened once.
    auto folder_of = [](const FolderHandle& root, Folders& cache, const Components& components,
                         size_t count) -> Result<const FolderHandle*> {
        const FolderHandle* at = &root;
        Components key;
        for (size_t i = 0; i < count; ++i) {
            key.push_back(components[i]);
            if (auto found = cache.find(key); found != cache.end()) {
                at = found->second.get();
                continue;
            }
            auto next = at->folder(components[i], false);
            if (!next)
                return fail(texts::create_folder_failed, next.error().text);
            at = (cache[key] = std::make_unique<FolderHandle>(std::move(*next))).get();
        }
        return at;
    };

    // The plan, every step decided before the first is taken. A top folder the target does not
    // have yet goes over whole, in one rename, however many entries it holds: the usual first
    // install is a handful of renames. Each top name is looked at once.
    std::vector<MoveStep> steps;
    {
        std::set<std::string> whole, present, moved_whole;
        for (auto& entry : entries) {
            const auto& top = entry.components.front();
            if (!(entry.folder || entry.components.size() > 1) || whole.contains(top) || present.contains(top))
                continue;
            (target.kind(top) == Kind::missing ? whole : present).insert(top);
        }
        std::set<Components> done, made;
        Folders existing_folders;
        // The target's folder of the first `count` components, when it is there already.
        auto existing = [&](const Components& parts, size_t count) -> const FolderHandle* {
            for (size_t i = 1; i <= count; ++i) {
                if (made.contains(Components(parts.begin(), parts.begin() + i)))
                    return nullptr;
            }
            auto found = folder_of(target, existing_folders, parts, count);
            return found ? *found : nullptr;
        };
        size_t kept_count = 0;
        for (auto& entry : entries) {
            const auto& parts = entry.components;
            if (whole.contains(parts.front())) {
                if (moved_whole.insert(parts.front()).second)
                    steps.push_back({MoveStep::Kind::move_whole, {parts.front()}, {}});
                continue;
            }
            if (!done.insert(parts).second)
                continue;
            size_t folders = entry.folder ? parts.size() : parts.size() - 1;
            for (size_t i = 1; i <= folders; ++i) {
                Components prefix(parts.begin(), parts.begin() + i);
                if (made.contains(prefix) || existing(parts, i))
                    continue;
                steps.push_back({MoveStep::Kind::make_folder, prefix, {}});
                made.insert(std::move(prefix));
            }
            if (entry.folder)
                continue;
            std::string kept;
            // The file it replaces waits in the staging folder until every entry is in.
            if (auto into = existing(parts, parts.size() - 1)) {
                if (auto there = into->kind(parts.back()); there == Kind::file || there == Kind::other)
                    kept = std::to_string(kept_count++);
            }
            steps.push_back({MoveStep::Kind::put_file, parts, std::move(kept)});
        }
    }

    auto journal_failed = [&](const Error& error) {
        auto shown = m_root.path() / platform::path_from_utf8(std::string(journal_name));
        return fail(fill(texts::portable_file_create_failed, {platform::path_text(shown), error.text}));
    };
    // The journal is whole before the first step: written to a temporary name, then renamed over
    // (an atomic replace).
    {
        auto written = [&]() -> Result<void> {
            auto file = TRY(m_root.create_file("journal.new", false));
            auto text = encode_move_journal(steps);
            TRY(file.write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
            TRY(file.close());
            return m_root.move("journal.new", m_root, journal_name);
        }();
        if (!written)
            return journal_failed(written.error());
    }

    size_t count = 0;
    auto moved = [&]() -> Result<void> {
        Folders target_folders, content_folders;
        for (auto& step : steps) {
            const auto& parts = step.path;
            const auto& name = parts.back();
            fs::path shown = target_path;
            for (auto& part : parts)
                shown /= platform::path_from_utf8(part);
            auto failed = [&](const Error& error) {
                return fail(fill(texts::portable_file_create_failed, {platform::path_text(shown), error.text}));
            };
            step_taken(count);
            switch (step.kind) {
            case MoveStep::Kind::move_whole:
                if (auto in = m_content.move(name, target, name); !in)
                    return failed(in.error());
                break;
            case MoveStep::Kind::make_folder: {
                auto parent = TRY(folder_of(target, target_folders, parts, parts.size() - 1));
                auto made = parent->folder(name, true);
                if (!made)
                    return fail(texts::create_folder_failed, made.error().text);
                target_folders[parts] = std::make_unique<FolderHandle>(std::move(*made));
                break;
            }
            case MoveStep::Kind::put_file: {
                auto into = TRY(folder_of(target, target_folders, parts, parts.size() - 1));
                auto from = TRY(folder_of(m_content, content_folders, parts, parts.size() - 1));
                if (!step.kept.empty()) {
                    if (auto aside = into->move(name, m_replaced, step.kept); !aside)
                        return failed(aside.error());
                    step_taken(count);
                }
                if (auto in = from->move(name, *into, name); !in)
                    return failed(in.error());
                break;
            }
            }
        }
        step_taken(count);
        if (auto committed = m_root.move(journal_name, m_root, committed_name); !committed)
            return journal_failed(committed.error());
        return {};
    }();
    if (moved) {
        step_taken(count);
        return {};
    }
    roll_back(steps, {target, m_content, m_replaced});
    auto left = m_replaced.names();
    m_keep = !left || !left->empty();
    return moved;
}

void ExtractStaging::finish_interrupted(const fs::path& target)
{
    auto target_folder = FolderHandle::open(target);
    if (!target_folder)
        return; // without the target there is nothing to roll back into: its files stay where they are
    std::vector<std::pair<FolderHandle, std::string>> places;
    if (auto place = beside(target)) {
        if (auto holder = FolderHandle::open(place->holder))
            places.emplace_back(std::move(*holder), place->prefix);
    }
    if (auto inside = FolderHandle::open(target))
        places.emplace_back(std::move(*inside), std::string(inside_prefix));

    std::lock_guard guard(live_stagings().lock);
    for (auto& [holder, prefix] : places) {
        auto names = holder.names();
        if (!names)
            continue;
        for (auto& name : *names) {
            if (!is_staging_name(name, prefix) || holder.kind(name) != FolderHandle::Kind::folder
                || live_stagings().roots.contains(holder.path() / name))
                continue;
            auto root = holder.folder(name, false);
            if (!root)
                continue;
            if (root->kind(journal_name) != FolderHandle::Kind::missing) {
                // Not committed: the move is rolled back. A journal that cannot be read is not ours
                // to act on, and the folder stays.
                auto text
                    = platform::read_text_file(root->path() / platform::path_from_utf8(std::string(journal_name)));
                auto steps = text ? decode_move_journal(*text) : std::nullopt;
                auto content = root->folder("content", false);
                auto replaced = root->folder("replaced", false);
                if (!steps || !content || !replaced)
                    continue;
                roll_back(*steps, {*target_folder, *content, *replaced});
                if (auto left = replaced->names(); !left || !left->empty())
                    continue;
                if (!root->remove(journal_name))
                    continue;
            }
            // Committed, rolled back, or never begun (the unpacking itself was cut short).
            holder.remove_tree(name);
        }
    }
}

} // namespace velmora
