#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "downloader/download_task.h"

namespace velmora {

struct ForcedRefreshClock {
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> at;
};

// The one shared state of the program; nothing else stays in memory between commands.
struct AppState {
    DownloadRegistry downloads;
    ForcedRefreshClock last_forced_refresh;
};

} // namespace velmora
