#pragma once

#include <filesystem>

#include "downloader/download_task.h"

namespace velmora {

// After a completed download: keeps the newest `keepInstallers` (at least 1) installer files
// (.msi, .zip, .exe) of the download folder, the finished file and every file of this run's tasks,
// and deletes the other installer files. Failures are ignored.
void prune_installers(DownloadRegistry& registry, const std::filesystem::path& finished);

} // namespace velmora
