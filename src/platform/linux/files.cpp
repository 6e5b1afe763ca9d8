#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/write_all.h"

namespace velmora::platform {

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
        text = "wbx";
        break;
    }
    return std::fopen(path.c_str(), text);
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(system_error_text(errno));
    // mkstemp creates 0600; a program file is an ordinary user file.
    ::fchmod(fd, 0644);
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

} // namespace velmora::platform
