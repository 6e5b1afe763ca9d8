#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error_cause.h"
#include "base/result.h"

namespace velmora::platform {

// Replaces the whole content of `path` so that readers see the old file or the new one, never a
// part: the bytes go to a temporary file in the same folder, reach the disk, and are renamed over
// the target. The error is the system's description (no prefix).
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// replace_file for a file that holds a secret: readable by its owner alone on Linux; on Windows the
// folder's inherited access holds (a user's own folders are the user's).
Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes);

// Makes the folder `path` with every missing parent, each named exactly as given: on Windows a
// name's trailing blanks and dots stay, which the system drops from a path's last name. The error
// is the system's description (no prefix).
Result<void> create_folders(const std::filesystem::path& path);

// The most the program reads of a file anyone could have put in its place (settings, records,
// caches, the hosts file, registry files): what is larger counts as unreadable.
inline constexpr uint64_t max_read_size = uint64_t(64) << 20;

// Reads a regular file whole, following links, and never waits on the way: a folder, a FIFO or a
// device in the file's place is refused at once, as is a file larger than `limit`. The error is
// the system's description, or texts::not_regular_file.
Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t limit = max_read_size);

// read_regular_file's bytes; nullopt when missing or unreadable in any of its ways.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// A file opened for reading at any offset, by several threads at once (each read names its own
// offset; nothing is shared between them). Errors are the system's descriptions.
class ReadOnlyFile {
public:
    static Result<ReadOnlyFile> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&&) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&&) noexcept;
    ~ReadOnlyFile();

    // The size when the file was opened.
    uint64_t size() const { return m_size; }
    // Up to out.size() bytes from `offset`; fewer only where the file ends.
    Result<size_t> read_at(uint64_t offset, std::span<uint8_t> out) const;

    struct State;

private:
    ReadOnlyFile(std::unique_ptr<State> state, uint64_t size);
    std::unique_ptr<State> m_state;
    uint64_t m_size = 0;
};

// The system's description of an errno-style error number.
std::string system_error_text(int code);

// That description with its kind: a full disk apart from every other file error.
inline Error system_error(int code)
{
    return Error{system_error_text(code), file_error_cause(std::error_code(code, std::generic_category()))};
}

// The description of an error code from the standard library, as UTF-8 (on Windows the library's
// own text of a system error is in the ANSI code page).
std::string error_code_text(const std::error_code& code);

enum class OpenMode {
    read,
    replace, // created, or emptied when it exists
    append, // created when missing
    create_new, // fails with EEXIST when anything is at the path
};

// A binary stdio stream on the file; nullptr with errno set when it cannot be opened.
std::FILE* open_file(const std::filesystem::path& path, OpenMode mode);

} // namespace velmora::platform
