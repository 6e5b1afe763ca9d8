#include "platform/folder_handle.h"

#include <algorithm>
#include <random>
#include <windows.h>

#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

// Windows offers no relative opens to plain programs: each step names the full path, and every
// component is checked first, a reparse point (link, junction, mount point) refused.
struct FolderHandle::State {
    std::filesystem::path path;
};

struct NewFile::State {
    OwnedHandle file;
};

namespace {

// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers do not name.
constexpr DWORD stopped_on_link = 681;

tl::unexpected<Error> windows_failure(DWORD code) { return fail(windows_error_text(code)); }

// Accepts one plain path component. Separators and ".." would lead out of the folder, a colon
// would name a drive or an alternate stream ("a.txt:x"), and a NUL would cut the name short in the
// system call.
bool is_component(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

DWORD attributes_of(const std::filesystem::path& path) { return GetFileAttributesW(path.c_str()); }

// A folder's own path is looked at with a separator after it, which keeps its last name's
// trailing blanks and dots (the system drops them from a path's last name).
DWORD folder_attributes_of(const std::filesystem::path& path)
{
    return GetFileAttributesW((path.native() + L"\\").c_str());
}

} // namespace

FolderHandle::FolderHandle(std::unique_ptr<State> state, std::filesystem::path path)
    : m_state(std::move(state)), m_path(std::move(path))
{
}
FolderHandle::FolderHandle(FolderHandle&&) noexcept = default;
FolderHandle& FolderHandle::operator=(FolderHandle&&) noexcept = default;
FolderHandle::~FolderHandle() = default;

Result<FolderHandle> FolderHandle::open(const std::filesystem::path& path)
{
    DWORD attributes = folder_attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return windows_failure(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return windows_failure(ERROR_DIRECTORY);
    auto state = std::make_unique<State>();
    state->path = path;
    return FolderHandle(std::move(state), path);
}

Result<FolderHandle> FolderHandle::folder(std::string_view name, bool create) const
{
    if (!is_component(name))
        return windows_failure(ERROR_INVALID_NAME);
    auto path = m_state->path / widen(name);
    // Something already there is no error yet: the checks below decide whether it is a real
    // folder, so an existing file ends in ERROR_DIRECTORY.
    if (create && !CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return windows_failure(GetLastError());
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return windows_failure(GetLastError());
    // Tested before the directory bit, because a link to a folder carries both.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return windows_failure(stopped_on_link);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return windows_failure(ERROR_DIRECTORY);
    auto state = std::make_unique<State>();
    state->path = path;
    return FolderHandle(std::move(state), path);
}

// Returns the new folder's name, not its path. CreateDirectoryW fails on an existing name, so
// success means this call made the folder. Only a name collision is retried, at most 100 times;
// another error ends the search at once.
Result<std::string> FolderHandle::make_unique_folder(std::string_view prefix) const
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 8; ++i)
            name += digits[random() % 36];
        if (CreateDirectoryW((m_state->path / widen(name)).c_str(), nullptr))
            return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return windows_failure(GetLastError());
    }
    return windows_failure(ERROR_ALREADY_EXISTS);
}

// A name that is not a component, or whose attributes cannot be read for whatever reason, counts
// as missing.
FolderHandle::Kind FolderHandle::kind(std::string_view name) const
{
    if (!is_component(name))
        return Kind::missing;
    DWORD attributes = attributes_of(m_state->path / widen(name));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Kind::missing;
    // Links come before the folder test, so a junction is "other" although it has the directory
    // bit.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Kind::other;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::folder : Kind::file;
}

Result<NewFile> FolderHandle::create_file(std::string_view name, bool) const
{
    if (!is_component(name))
        return windows_failure(ERROR_INVALID_NAME);
    auto path = m_state->path / widen(name);
    // Whatever non-folder is there goes first: a link is removed itself, never followed.
    if (auto there = kind(name); there == Kind::file || there == Kind::other) {
        // DeleteFileW does not remove a link to a folder; RemoveDirectoryW does, leaving the
        // link's target alone. If both fail, CREATE_NEW below reports that the name is taken.
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
    }
    auto state = std::make_unique<NewFile::State>();
    state->file = OwnedHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!state->file.valid())
        return windows_failure(GetLastError());
    return NewFile(std::move(state));
}

Result<void> FolderHandle::move(std::string_view name, const FolderHandle& to, std::string_view to_name) const
{
    if (!is_component(name) || !is_component(to_name))
        return windows_failure(ERROR_INVALID_NAME);
    auto from = m_state->path / widen(name);
    auto target = to.m_state->path / widen(to_name);
    // An existing target file is replaced, but an existing folder is not. Without
    // MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
    if (!MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return windows_failure(GetLastError());
    return {};
}

Result<void> FolderHandle::remove(std::string_view name) const
{
    if (!is_component(name))
        return windows_failure(ERROR_INVALID_NAME);
    auto path = m_state->path / widen(name);
    DWORD attributes = attributes_of(path);
    // A link to a folder has the directory bit too, so RemoveDirectoryW takes away the link
    // itself. A real folder must be empty. When the attributes cannot be read, DeleteFileW
    // supplies the error.
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str())))
        return windows_failure(GetLastError());
    return {};
}

Result<std::vector<std::string>> FolderHandle::names() const
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((m_state->path / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return windows_failure(GetLastError());
    std::vector<std::string> out;
    // FindFirstFileW has already filled in the first entry, so it is handled before the next is
    // asked for.
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            out.push_back(narrow(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

Result<uint64_t> FolderHandle::free_bytes() const
{
    // The bytes available to the calling user, which a disk quota can make fewer than the volume's
    // free space.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(m_state->path.c_str(), &available, nullptr, nullptr))
        return windows_failure(GetLastError());
    return uint64_t(available.QuadPart);
}

// Compares the mount points of the two volumes without regard to case. If either cannot be found
// the answer is false, the same as for different volumes.
bool FolderHandle::same_file_system(const FolderHandle& other) const
{
    wchar_t mine[MAX_PATH + 1], theirs[MAX_PATH + 1];
    return GetVolumePathNameW(m_state->path.c_str(), mine, MAX_PATH + 1)
        && GetVolumePathNameW(other.m_state->path.c_str(), theirs, MAX_PATH + 1)
        && CompareStringOrdinal(mine, -1, theirs, -1, TRUE) == CSTR_EQUAL;
}

NewFile::NewFile(std::unique_ptr<State> state) : m_state(std::move(state)) { }
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

Result<void> NewFile::write(std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so 3 GiB goes out in at least three calls; the span then
        // advances by what was really written.
        DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(m_state->file.get(), bytes.data(), chunk, &written, nullptr))
            return windows_failure(GetLastError());
        bytes = bytes.subspan(written);
    }
    return {};
}

// Lets the caller learn of a failed close, which the destructor has no way to return.
Result<void> NewFile::close()
{
    if (!m_state->file.close())
        return windows_failure(GetLastError());
    return {};
}

} // namespace velmora::platform
