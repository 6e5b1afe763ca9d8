#include <cerrno>
#include <fcntl.h>

#include "base/texts.h"
#include "platform/files.h"
#include "platform/linux/regular_file.h"

namespace velmora::platform {

Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, struct stat& info)
{
    // O_NONBLOCK: opening a FIFO without a writer, or some devices, would otherwise wait forever.
    // O_NOCTTY: a terminal in a file's place must not become the process's controlling one.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return fail(system_error_text(errno));
    if (::fstat(file.get(), &info) != 0)
        return fail(system_error_text(errno));
    if (S_ISDIR(info.st_mode))
        return fail(system_error_text(EISDIR));
    if (!S_ISREG(info.st_mode))
        return fail(texts::not_regular_file);
    return file;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t limit)
{
    struct stat info { };
    auto file = TRY(open_regular_file(path, info));
    if (uint64_t(info.st_size) > limit)
        return fail(system_error_text(EFBIG));
    std::string bytes;
    bytes.reserve(size_t(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(system_error_text(errno));
        if (n == 0)
            return bytes;
        // The file may grow while it is read.
        if (uint64_t(n) > limit - bytes.size())
            return fail(system_error_text(EFBIG));
        bytes.append(buffer, size_t(n));
    }
}

} // namespace velmora::platform
