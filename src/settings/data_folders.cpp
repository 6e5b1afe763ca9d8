/*
 * Returns the platform's data and download folders, creating them when they are missing.
 */
#include "settings/data_folders.h"

#include <system_error>

#include "platform/paths.h"

namespace velmora {

namespace {

std::filesystem::path ensured(std::filesystem::path folder)
{
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, so the path is returned
    // either way.
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace

std::filesystem::path data_dir() { return ensured(platform::data_folder()); }

std::filesystem::path default_download_dir() { return ensured(platform::download_folder()); }

} // namespace velmora
