#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <windows.h>

#include "base/utf8.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/write_all.h"

namespace velmora::platform {

std::string system_error_text(int code) { return std::generic_category().message(code); }

std::string error_code_text(const std::error_code& code)
{
    if (code.category() == std::system_category())
        return windows_error_text(DWORD(code.value()));
    return to_valid_utf8(code.message());
}

std::FILE* open_file(const std::filesystem::path& path, OpenMode mode)
{
    switch (mode) {
    case OpenMode::read:
        return _wfopen(path.c_str(), L"rb");
    case OpenMode::replace:
        return _wfopen(path.c_str(), L"wb");
    case OpenMode::append:
        return _wfopen(path.c_str(), L"ab");
    case OpenMode::create_new:
        break;
    }
    // msvcrt ignores C11's "x" mode letter: the exclusive create is the descriptor's.
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        int code = errno;
        _close(fd);
        errno = code;
    }
    return file;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes)
{
    auto folder = path.parent_path();
    if (folder.empty())
        folder = L".";
    wchar_t temp[MAX_PATH + 1] = {};
    // Creates the file under a name nobody else holds, in the target's folder so the rename below
    // stays on one volume.
    if (GetTempFileNameW(folder.c_str(), L"vel", 0, temp) == 0)
        return fail(windows_error_text(GetLastError()));

    auto give_up = [&](DWORD code) {
        DeleteFileW(temp);
        return fail(windows_error_text(code));
    };
    OwnedHandle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return give_up(GetLastError());
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get()))
        return give_up(GetLastError());
    if (!file.close())
        return give_up(GetLastError());
    if (!MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return give_up(GetLastError());
    return {};
}

} // namespace velmora::platform
