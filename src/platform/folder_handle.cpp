/*
 * Deletes a folder tree using the handle's own kind, folder, names and remove: each level stays
 * open on a stack with the names still to visit, and a folder is removed from its parent once that
 * list is empty.
 */
#include "platform/folder_handle.h"

namespace velmora::platform {

void FolderHandle::remove_tree(std::string_view name) const
{
    // Depth first with a stack of its own, not by recursion: an archive's names can be deep.
    struct Level {
        FolderHandle folder;
        std::vector<std::string> names;
        std::string name; // in the level above
    };
    std::vector<Level> stack;
    auto enter = [&](const FolderHandle& parent, std::string_view inner) {
        if (parent.kind(inner) != Kind::folder) {
            (void)parent.remove(inner);
            return;
        }
        auto opened = parent.folder(inner, false);
        auto names = opened ? opened->names() : Result<std::vector<std::string>>(std::vector<std::string>{});
        // A folder that cannot be opened or listed still gets one removal attempt, which succeeds
        // if it is empty.
        if (!opened || !names) {
            (void)parent.remove(inner);
            return;
        }
        stack.push_back(Level{std::move(*opened), std::move(*names), std::string(inner)});
    };
    enter(*this, name);
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.names.empty()) {
            std::string done = std::move(top.name);
            stack.pop_back();
            (void)(stack.empty() ? *this : stack.back().folder).remove(done);
            continue;
        }
        std::string next = std::move(top.names.back());
        top.names.pop_back();
        // A push inside enter may reallocate the stack, so `next` is a local copy and `top` is not
        // used after this call.
        enter(top.folder, next);
    }
}

} // namespace velmora::platform
