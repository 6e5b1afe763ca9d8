#pragma once

#include <functional>

#include "commands/app_state.h"
#include "downloader/download_events.h"

namespace velmora {

// What a download reaches besides its record: the registry, the page's event channel, and the
// runtime that runs jobs outliving their command. Copied into every job.
struct DownloadContext {
    AppState& state;
    EventSink emit;
    std::function<void(std::function<void()>)> spawn;
};

} // namespace velmora
