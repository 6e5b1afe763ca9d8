#pragma once

#include <filesystem>
#include <string>

#include "downloader/download_context.h"
#include "downloader/download_registry.h"

namespace velmora {

// The id of a running task that `join` matches (by `task.url`, or by `task.path` for the same url)
// and that was not asked to stop; otherwise `task`, filled in but for its id, is registered under
// "<id_prefix><milliseconds since 1970>" and its job started (once the jobs of cancelled tasks on
// the same file have let go of it), and its new id returned. A file name that another download's
// file (or a running task of another link) holds already gives way to "name (2).ext", "name (3).ext"…
std::string register_or_join(
    const DownloadContext& context, DownloadTask task, const std::string& id_prefix, JoinRunning join);

// "name (n).ext" beside `path`, for n ≥ 2; the extension is what follows the last dot that is not
// the name's first character.
std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned n);

} // namespace velmora
