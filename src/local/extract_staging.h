#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/folder_handle.h"

namespace velmora {

// Where an extraction is written before anything of the target changes: a hidden folder beside the
// target (same parent, so on the same file system), or inside it when the parent will not do (not
// writable, another file system, none at all). Its "content" holds the entries; "replaced" keeps
// the target's files they replace until the move is through. The whole folder goes with the object.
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
    // already taken is undone, so the target is as it was, and the error says what failed.
    Result<void> move_into(const platform::FolderHandle& target, const std::filesystem::path& target_path,
        const std::vector<Entry>& entries);

private:
    ExtractStaging(platform::FolderHandle holder, std::string name, platform::FolderHandle root,
        platform::FolderHandle content, platform::FolderHandle replaced);

    std::optional<platform::FolderHandle> m_holder; // the folder the staging folder is in
    std::string m_name;
    platform::FolderHandle m_root;
    platform::FolderHandle m_content;
    platform::FolderHandle m_replaced;
};

} // namespace velmora
