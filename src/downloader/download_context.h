#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "downloader/download_events.h"
#include "downloader/download_task.h"

namespace velmora {
class DownloadRegistry;
}

namespace velmora {

// What a download reaches besides its record: the registry, the page's event channel, the
// runtime that runs jobs outliving their command, and the folders products are installed in
// (asked when a download ends, so the clean-up never touches them; none when left empty).
// Copied into every job.
struct DownloadContext {
    DownloadRegistry& registry;
    EventSink emit;
    std::function<void(std::function<void()>)> spawn;
    std::function<std::vector<std::filesystem::path>()> install_folders;
};

} // namespace velmora
