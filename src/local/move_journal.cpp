#include "local/move_journal.h"

#include "support/json.h"

namespace velmora {

using platform::FolderHandle;

namespace {

constexpr const char* kind_names[] = {"folder", "whole", "file"};

// The folder that holds the last component of a path below `root`: `root` itself, or the folder
// opened on the way down, if it is there (never made, never through a link).
class ParentFolder {
public:
    ParentFolder(const FolderHandle& root, const std::vector<std::string>& path) : m_at(&root)
    {
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            auto next = m_at->folder(path[i], false);
            if (!next) {
                m_at = nullptr;
                return;
            }
            m_at = &m_opened.emplace(std::move(*next));
        }
    }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;

    explicit operator bool() const { return m_at != nullptr; }
    const FolderHandle* operator->() const { return m_at; }
    const FolderHandle& operator*() const { return *m_at; }

private:
    std::optional<FolderHandle> m_opened;
    const FolderHandle* m_at;
};

} // namespace

std::string encode_move_journal(const std::vector<MoveStep>& steps)
{
    Json list = Json::array();
    for (auto& step : steps) {
        Json item = Json::object();
        item["step"] = kind_names[static_cast<int>(step.kind)];
        item["path"] = step.path;
        if (!step.kept.empty())
            item["kept"] = step.kept;
        list.push_back(std::move(item));
    }
    return dump_compact(Json{{"steps", std::move(list)}});
}

std::optional<std::vector<MoveStep>> decode_move_journal(std::string_view text)
{
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json* list = member(*parsed, "steps");
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<MoveStep> steps;
    for (auto& item : *list) {
        if (!item.is_object())
            return std::nullopt;
        const Json* kind = member(item, "step");
        const Json* path = member(item, "path");
        const Json* kept = member(item, "kept");
        if (!kind || !kind->is_string() || !path || !path->is_array() || path->empty() || (kept && !kept->is_string()))
            return std::nullopt;
        MoveStep step;
        int found = -1;
        for (int i = 0; i < 3; ++i)
            found = kind->get<std::string>() == kind_names[i] ? i : found;
        if (found < 0)
            return std::nullopt;
        step.kind = static_cast<MoveStep::Kind>(found);
        for (auto& component : *path) {
            if (!component.is_string())
                return std::nullopt;
            step.path.push_back(component.get<std::string>());
        }
        if (kept)
            step.kept = kept->get<std::string>();
        steps.push_back(std::move(step));
    }
    return steps;
}

void roll_back(const std::vector<MoveStep>& steps, const MoveFolders& folders)
{
    using Kind = FolderHandle::Kind;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        const auto& name = step->path.back();
        switch (step->kind) {
        case MoveStep::Kind::move_whole:
            if (folders.content.kind(name) == Kind::missing && folders.target.kind(name) == Kind::folder)
                (void)folders.target.move(name, folders.content, name);
            break;
        case MoveStep::Kind::make_folder:
            if (ParentFolder parent(folders.target, step->path); parent && parent->kind(name) == Kind::folder)
                (void)parent->remove(name);
            break;
        case MoveStep::Kind::put_file: {
            ParentFolder into(folders.target, step->path), from(folders.content, step->path);
            if (!into || !from)
                break; // a folder on its way is not there: it never went in
            if (from->kind(name) == Kind::missing && into->kind(name) != Kind::missing)
                (void)into->move(name, *from, name);
            if (!step->kept.empty() && folders.replaced.kind(step->kept) != Kind::missing)
                (void)folders.replaced.move(step->kept, *into, name);
            break;
        }
        }
    }
}

} // namespace velmora
