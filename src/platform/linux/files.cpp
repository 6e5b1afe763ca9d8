#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/write_all.h"

namespace velmora::platform {

Result<void> create_folders(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec)
        return fail(error_code_text(ec));
    return {};
}

std::string system_error_text(int code) { return std::strerror(code); }

std::string error_code_text(const std::error_code& code) { return code.message(); }

std::FILE* open_file(const std::filesystem::path& path, OpenMode mode)
{
    const char* text = "rb";
    switch (mode) {
    case OpenMode::read:
        break;
    case OpenMode::replace:
        text = "wb";
        break;
    case OpenMode::append:
        text = "ab";
        break;
    case OpenMode::create_new:
        // The "x" makes fopen fail with EEXIST instead of emptying a file that is already there.
        text = "wbx";
        break;
    }
    return std::fopen(path.c_str(), text);
}

namespace {

Result<void> replace_with_mode(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(system_error_text(errno));
    // mkstemp creates 0600, kept for a secret; a program file is an ordinary user file.
    if (mode != 0600)
        ::fchmod(fd, mode);
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(system_error_text(code));
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return fail(system_error_text(code));
    }
    return {};
}

} // namespace

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    return replace_with_mode(path, bytes, 0644);
}

Result<void> replace_private_file(const std::filesystem::path& path, std::string_view bytes)
{
    return replace_with_mode(path, bytes, 0600);
}

struct ReadOnlyFile::State {
    int fd = -1;
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<State> state, uint64_t size) : m_state(std::move(state)), m_size(size) { }
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&&) noexcept = default;
ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&&) noexcept = default;
ReadOnlyFile::~ReadOnlyFile() = default;

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path)
{
    auto state = std::make_unique<State>();
    state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (state->fd < 0 || ::fstat(state->fd, &st) != 0)
        return fail(system_error_text(errno));
    return ReadOnlyFile(std::move(state), uint64_t(st.st_size));
}

Result<size_t> ReadOnlyFile::read_at(uint64_t offset, std::span<uint8_t> out) const
{
    size_t done = 0;
    while (done < out.size()) {
        // pread may return less than asked: with 100 bytes wanted and 60 read, the next call asks
        // for 40 at offset + 60. It leaves the descriptor's own position alone, which lets threads
        // share it.
        ssize_t count = ::pread(m_state->fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(system_error_text(errno));
        if (count == 0)
            break;
        done += size_t(count);
    }
    return done;
}

} // namespace velmora::platform
