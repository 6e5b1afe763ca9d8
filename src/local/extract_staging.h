#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/folder_handle.h"

namespace velmora {

// Called before each change a move makes to the target and around its commit, with a running
// count from 0: tests end the process there, as a crash would, to see what the next run makes of
// it. Never set in the program.
inline void (*move_step_hook)(size_t count) = nullptr;

// Where an extraction is written before anything of the target changes: a hidden folder beside the
// target (same parent, so on the same file system), or inside it when the parent will not do (not
// writable, another file system, none at all). Its "content" holds the entries; "replaced" keeps
// the target's files they replace until the move is through; its "journal" lists the move's steps
// from before the first one until the move is committed. The whole folder goes with the object.
class ExtractStaging {
public:
    static Result<ExtractStaging> make(
        const std::filesystem::path& target, const platform::FolderHandle& target_folder);

    ExtractStaging(ExtractStaging&&) noexcept;
    ExtractStaging& operator=(ExtractStaging&&) noexcept = delete;
    ~ExtractStaging();

    const platform::FolderHandle& content() const { return m_content; }

    struct Entry {
        std::vector<std::string> components;
        bool folder = false;
    };
    // Moves the entries (in order, each file once) from the content into the target, replacing
    // files of the same name; folders missing in the target are made. On a failure every step
    // already taken is undone, so the target is as it was, and the error says what failed. The
    // journal makes the same hold when the process dies during the move: see finish_interrupted.
    Result<void> move_into(const platform::FolderHandle& target, const std::filesystem::path& target_path,
        const std::vector<Entry>& entries);

    // Staging folders of `target` left by a run that ended before its own clean-up (a crash, the
    // window closed during an extraction): a move that was not committed is rolled back by its
    // journal, so the target is the old tree again; then the folder goes. A folder in use by a
    // running extraction of this process is left alone, and so is one whose replaced files could
    // not all be put back (the next run tries again).
    static void finish_interrupted(const std::filesystem::path& target);

private:
    ExtractStaging(platform::FolderHandle holder, std::string name, platform::FolderHandle root,
        platform::FolderHandle content, platform::FolderHandle replaced);

    std::optional<platform::FolderHandle> m_holder; // the folder the staging folder is in
    std::string m_name;
    platform::FolderHandle m_root;
    platform::FolderHandle m_content;
    platform::FolderHandle m_replaced;
    bool m_keep = false; // a failed roll-back left replaced files in it: the next run finishes it
};

} // namespace velmora
