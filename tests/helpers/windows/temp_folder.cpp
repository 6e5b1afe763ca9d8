#include <stdexcept>
#include <windows.h>

#include "helpers/test_files.h"
#include "platform/windows/wide_text.h"

namespace velmora::test {

std::filesystem::path make_temp_folder(const std::string& prefix)
{
    auto base = std::filesystem::temp_directory_path();
    // CreateDirectoryW fails on a name that exists, so a folder it makes is this call's alone.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        auto folder = base
            / platform::widen(prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64())
                + "-" + std::to_string(attempt));
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder for " + prefix);
}

} // namespace velmora::test
