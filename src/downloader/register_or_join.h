#pragma once

#include <string>

#include "downloader/download_context.h"
#include "downloader/download_task.h"

namespace velmora {

// Which running task a new start joins instead of writing the same file a second time.
enum class JoinRunning { same_file, same_link_or_file };

// The id of a running task that `join` matches (by `task.url`, `task.path`) and that was not asked
// to stop; otherwise `task`, filled in but for its id, is registered under "<id_prefix><milliseconds
// since 1970>" and its job started (once the jobs of cancelled tasks on the same file have let go
// of it), and its new id returned.
std::string register_or_join(
    const DownloadContext& context, DownloadTask task, const std::string& id_prefix, JoinRunning join);

} // namespace velmora
