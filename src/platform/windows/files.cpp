#include "platform/files.h"

#include <string>
#include <system_error>
#include <windows.h>

#include "platform/windows/owned_handle.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/write_all.h"

namespace velmora::platform {

std::string system_error_text(int code) { return std::generic_category().message(code); }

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
