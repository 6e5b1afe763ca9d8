#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora::platform {

class NewFile;

// A folder held open. Every name below it is made, opened, moved or removed relative to it, one
// component at a time and never through a link, so that whatever links are in it, or appear in it
// meanwhile, nothing done through it lands outside. Names are single components ("a", not "a/b").
// Here the folder is a descriptor and every step an *at() call with O_NOFOLLOW; on Windows, where
// a handle does not serve so, each component is checked and a reparse point on the way refused.
// Errors are the system's descriptions.
class FolderHandle {
public:
    // The folder itself may be reached through links: it is the user's choice.
    static Result<FolderHandle> open(const std::filesystem::path& path);

    FolderHandle(FolderHandle&&) noexcept;
    FolderHandle& operator=(FolderHandle&&) noexcept;
    ~FolderHandle();

    // `name` in this folder, made when missing and `create` says so; a link there is refused.
    Result<FolderHandle> folder(std::string_view name, bool create) const;

    // A new folder directly in this one, named `prefix` and a random suffix; its name.
    Result<std::string> make_unique_folder(std::string_view prefix) const;

    enum class Kind { missing, file, folder, other }; // other: a link, a device, anything else
    Kind kind(std::string_view name) const;

    // A new file `name` for writing, 0755 when `executable`, else 0644; a file or link of that name
    // goes first, a folder does not.
    Result<NewFile> create_file(std::string_view name, bool executable) const;

    // Renames `name` to `to_name` in `to` (on the same file system), replacing a file there.
    Result<void> move(std::string_view name, const FolderHandle& to, std::string_view to_name) const;

    // Removes a file, a link or an empty folder.
    Result<void> remove(std::string_view name) const;
    // Removes `name` with everything below it, never following a link; failures are ignored.
    void remove_tree(std::string_view name) const;

    // The names in this folder.
    Result<std::vector<std::string>> names() const;

    // Bytes an unprivileged user may still write on this folder's file system.
    Result<uint64_t> free_bytes() const;
    // Whether `other` is on the same file system, so that a rename between them can work.
    bool same_file_system(const FolderHandle& other) const;

    const std::filesystem::path& path() const { return m_path; }

    struct State;

private:
    FolderHandle(std::unique_ptr<State> state, std::filesystem::path path);
    std::unique_ptr<State> m_state;
    std::filesystem::path m_path; // for texts only: never opened again by name
};

// A file made by FolderHandle::create_file, written in whole blocks.
class NewFile {
public:
    NewFile(NewFile&&) noexcept;
    NewFile& operator=(NewFile&&) noexcept;
    ~NewFile();

    Result<void> write(std::span<const uint8_t> bytes);
    Result<void> close();

    struct State;

private:
    friend class FolderHandle;
    explicit NewFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace velmora::platform
