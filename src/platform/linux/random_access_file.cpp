#include "platform/random_access_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace velmora::platform {

namespace {

auto last_error() { return fail(system_error(errno)); }

} // namespace

Result<RandomAccessFile> RandomAccessFile::open(const std::filesystem::path& path, Mode mode)
{
    int flags = O_RDWR | O_CLOEXEC | (mode == Mode::create ? O_CREAT | O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return last_error();
    // Only a regular file: a folder or a device in its place is not ours to fill.
    struct stat info { };
    int code = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EISDIR;
    if (code != 0) {
        ::close(fd);
        return fail(system_error(code));
    }
    return RandomAccessFile(fd);
}

Result<uint64_t> RandomAccessFile::size() const
{
    struct stat info { };
    if (::fstat(int(m_handle), &info) != 0)
        return last_error();
    return uint64_t(info.st_size);
}

Result<void> RandomAccessFile::resize(uint64_t bytes)
{
    // A hole, not reserved blocks: writing into reserved (unwritten) extents costs ext4 a
    // conversion per write and halves a fast download.
    if (::ftruncate(int(m_handle), off_t(bytes)) != 0)
        return last_error();
    return {};
}

Result<void> RandomAccessFile::write_at(uint64_t offset, std::span<const char> bytes) const
{
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(int(m_handle), bytes.data(), bytes.size(), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? last_error() : fail(system_error(EIO));
        bytes = bytes.subspan(size_t(n));
        offset += uint64_t(n);
    }
    return {};
}

Result<size_t> RandomAccessFile::read_at(uint64_t offset, std::span<char> into) const
{
    size_t filled = 0;
    while (filled < into.size()) {
        ssize_t n = ::pread(int(m_handle), into.data() + filled, into.size() - filled, off_t(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return last_error();
        // End of file is not an error: the count returned is then smaller than the span, down to
        // 0.
        if (n == 0)
            break;
        filled += size_t(n);
    }
    return filled;
}

void RandomAccessFile::close()
{
    if (m_handle != invalid)
        ::close(int(m_handle));
    // Forgetting the number keeps a second close from hitting a descriptor the system has since
    // reused.
    m_handle = invalid;
}

} // namespace velmora::platform
