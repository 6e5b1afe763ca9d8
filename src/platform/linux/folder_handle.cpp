/*
 * Implements folder handles on descriptors: each operation checks that its name is a single
 * component, then passes it to an *at() call relative to the open folder. Handles for subfolders
 * come from folder(), which opens one level at a time, so a deeper path is reached by chaining
 * handles. create_file hands its descriptor to a NewFile, which is written and then closed. The
 * State structs own the descriptors and close them on destruction, including on early error
 * returns.
 */
#include "platform/folder_handle.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/linux/write_all.h"

namespace velmora::platform {

struct FolderHandle::State {
    int fd = -1;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// close() sets fd to -1, so the destructor closes only a file that was not closed explicitly.
struct NewFile::State {
    int fd = -1;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

tl::unexpected<Error> system_failure(int code) { return fail(system_error_text(code)); }

// A name that is one component and no way up or back.
bool is_component(std::string_view name)
{
    // A slash would make the *at() calls walk several components, of which O_NOFOLLOW guards only
    // the last; a NUL would cut the name short in c_str().
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// A string_view need not end in NUL, which the system calls require.
std::string c_name(std::string_view name) { return std::string(name); }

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
    auto state = std::make_unique<State>();
    state->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state->fd < 0)
        return system_failure(errno);
    return FolderHandle(std::move(state), path);
}

Result<FolderHandle> FolderHandle::folder(std::string_view name, bool create) const
{
    if (!is_component(name))
        return system_failure(EINVAL);
    auto text = c_name(name);
    // EEXIST is no failure here: the openat below decides whether what is there is a folder, and a
    // plain file is refused by O_DIRECTORY.
    if (create && ::mkdirat(m_state->fd, text.c_str(), 0755) != 0 && errno != EEXIST)
        return system_failure(errno);
    auto state = std::make_unique<State>();
    // O_NOFOLLOW: a link in a folder's place is refused (ELOOP), never followed.
    state->fd = ::openat(m_state->fd, text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (state->fd < 0)
        return system_failure(errno);
    return FolderHandle(std::move(state), m_path / text);
}

Result<std::string> FolderHandle::make_unique_folder(std::string_view prefix) const
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937 random(device());
    // mkdirat both tests and claims the name, so two processes cannot get the same folder. Only a
    // name already taken leads to another try; other errors end the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < 8; ++i)
            name += digits[random() % 36];
        if (::mkdirat(m_state->fd, name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST)
            return system_failure(errno);
    }
    return system_failure(EEXIST);
}

FolderHandle::Kind FolderHandle::kind(std::string_view name) const
{
    struct stat st;
    // Any failure reads as missing, an invalid name or a denied lookup included.
    // AT_SYMLINK_NOFOLLOW reports on a link itself, which then ends up as `other`.
    if (!is_component(name) || ::fstatat(m_state->fd, c_name(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::missing;
    if (S_ISREG(st.st_mode))
        return Kind::file;
    if (S_ISDIR(st.st_mode))
        return Kind::folder;
    return Kind::other;
}

Result<NewFile> FolderHandle::create_file(std::string_view name, bool executable) const
{
    if (!is_component(name))
        return system_failure(EINVAL);
    auto text = c_name(name);
    // O_EXCL guarantees that the file opened is one this call created, so existing content is
    // never written into.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    auto state = std::make_unique<NewFile::State>();
    state->fd = ::openat(m_state->fd, text.c_str(), flags, 0644);
    // Kept in `code` because kind() and unlinkat below may change errno. When a folder holds the
    // name, nothing is retried and this EEXIST is what the caller gets.
    int code = errno;
    // Whatever non-folder is there goes first: a link is replaced, never followed. Looked at only
    // when something is there: a new folder's files cost no extra call.
    if (state->fd < 0 && code == EEXIST) {
        if (auto there = kind(name); there == Kind::file || there == Kind::other) {
            ::unlinkat(m_state->fd, text.c_str(), 0);
            // Still exclusive: if something new took the name after the unlink, this fails rather
            // than opening it.
            state->fd = ::openat(m_state->fd, text.c_str(), flags, 0644);
            code = errno;
        }
    }
    if (state->fd < 0)
        return system_failure(code);
    // Exactly these modes, whatever the umask: never set-uid, set-gid or anything an archive asks.
    if (::fchmod(state->fd, executable ? 0755 : 0644) != 0)
        return system_failure(errno);
    return NewFile(std::move(state));
}

Result<void> FolderHandle::move(std::string_view name, const FolderHandle& to, std::string_view to_name) const
{
    if (!is_component(name) || !is_component(to_name))
        return system_failure(EINVAL);
    if (::renameat(m_state->fd, c_name(name).c_str(), to.m_state->fd, c_name(to_name).c_str()) != 0)
        return system_failure(errno);
    return {};
}

Result<void> FolderHandle::remove(std::string_view name) const
{
    if (!is_component(name))
        return system_failure(EINVAL);
    auto text = c_name(name);
    // unlinkat removes a folder only with AT_REMOVEDIR and anything else only without it. A
    // missing name gets 0, and unlinkat then reports the error.
    int flags = kind(name) == Kind::folder ? AT_REMOVEDIR : 0;
    if (::unlinkat(m_state->fd, text.c_str(), flags) != 0)
        return system_failure(errno);
    return {};
}

Result<std::vector<std::string>> FolderHandle::names() const
{
    // A descriptor of its own: readdir moves the one it reads.
    int fd = ::openat(m_state->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return system_failure(errno);
    // On success the stream owns fd and closedir closes it; only when fdopendir fails must it be
    // closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        int code = errno;
        ::close(fd);
        return system_failure(code);
    }
    std::vector<std::string> out;
    while (auto* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            out.emplace_back(name);
    }
    ::closedir(dir);
    return out;
}

Result<uint64_t> FolderHandle::free_bytes() const
{
    struct statvfs st;
    if (::fstatvfs(m_state->fd, &st) != 0)
        return system_failure(errno);
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000. Both are widened
    // first so the product is computed in 64 bits.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

bool FolderHandle::same_file_system(const FolderHandle& other) const
{
    struct stat mine, theirs;
    // Equal device numbers mean one file system; if either fstat fails the answer is false.
    return ::fstat(m_state->fd, &mine) == 0 && ::fstat(other.m_state->fd, &theirs) == 0 && mine.st_dev == theirs.st_dev;
}

NewFile::NewFile(std::unique_ptr<State> state) : m_state(std::move(state)) { }
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

Result<void> NewFile::write(std::span<const uint8_t> bytes)
{
    // The explicit length keeps zero bytes in the data from ending the view early.
    if (!write_all(m_state->fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return system_failure(errno);
    return {};
}

Result<void> NewFile::close()
{
    int fd = m_state->fd;
    // Cleared before closing, so that the destructor does not close the number again, even after a
    // failure; by then it may belong to another file.
    m_state->fd = -1;
    if (::close(fd) != 0)
        return system_failure(errno);
    return {};
}

} // namespace velmora::platform
