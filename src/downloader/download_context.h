#pragma once

#include <functional>

#include "downloader/download_events.h"
#include "downloader/download_task.h"

namespace velmora {

// What a download reaches besides its record: the registry, the page's event channel, and the
// runtime that runs jobs outliving their command. Copied into every job.
struct DownloadContext {
    DownloadRegistry& registry;
    EventSink emit;
    std::function<void(std::function<void()>)> spawn;
};

} // namespace velmora
