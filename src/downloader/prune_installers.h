#pragma once

#include <filesystem>
#include <vector>

#include "downloader/download_registry.h"

namespace velmora {

// After a completed download: keeps the newest `keepInstallers` (at least 1) installer files
// (.msi, .zip, .exe) of the download folder, the finished file, every file of this run's tasks and
// every file inside one of `install_folders`, and deletes the other installer files. Failures are
// ignored.
void prune_installers(DownloadRegistry& registry, const std::filesystem::path& finished,
    const std::vector<std::filesystem::path>& install_folders = {});

} // namespace velmora
