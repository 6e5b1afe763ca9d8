#include <windows.h>

#include "base/texts.h"
#include "platform/files.h"
#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

Result<std::string> read_regular_file(const std::filesystem::path& path, uint64_t limit)
{
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device name (CON, a pipe) does,
    // and is refused by its type before anything is read.
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(windows_error_text(GetLastError()));
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return fail(texts::not_regular_file);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return fail(windows_error_text(GetLastError()));
    if (uint64_t(size.QuadPart) > limit)
        return fail(windows_error_text(ERROR_FILE_TOO_LARGE));
    std::string bytes;
    bytes.reserve(size_t(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr))
            return fail(windows_error_text(GetLastError()));
        if (count == 0)
            return bytes;
        // The file may grow while it is read.
        if (count > limit - bytes.size())
            return fail(windows_error_text(ERROR_FILE_TOO_LARGE));
        bytes.append(buffer, count);
    }
}

} // namespace velmora::platform
