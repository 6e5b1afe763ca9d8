#pragma once

#include <string>

#include "base/result.h"
#include "catalog/forced_refresh_clock.h"
#include "downloader/download_context.h"
#include "support/json.h"

namespace velmora {

// The answer of both start commands: the id of the task that carries the download.
struct StartDownloadResult {
    std::string download_id;
};

Json encode_start_result(const StartDownloadResult& result);

// A product of the catalog through its "github" channel, or its official one for any other text.
// The catalog is the current one (a fetch, timed by `forced_refresh`, only when none is cached).
Result<StartDownloadResult> start_download(const DownloadContext& context, ForcedRefreshClock& forced_refresh,
    const std::string& product_id, const std::string& channel);

// Any http:// or https:// link.
Result<StartDownloadResult> start_custom_download(const DownloadContext& context, const std::string& url);

} // namespace velmora
