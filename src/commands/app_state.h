#pragma once

#include "catalog/forced_refresh_clock.h"
#include "downloader/download_registry.h"

namespace velmora {

// The one shared state of the program; nothing else stays in memory between commands.
struct AppState {
    DownloadRegistry downloads;
    ForcedRefreshClock last_forced_refresh;
};

} // namespace velmora
