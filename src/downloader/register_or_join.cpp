#include "downloader/register_or_join.h"

#include "downloader/part_record.h"
#include "downloader/run_download.h"
#include "platform/path_text.h"
#include "support/time.h"

namespace velmora {

namespace {

// Past this many names in use, the next one is numbered by the clock instead.
constexpr unsigned most_numbered = 10000;

} // namespace

std::filesystem::path numbered_path(const std::filesystem::path& path, unsigned n)
{
    std::string name = platform::path_text(path.filename());
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    std::string numbered = name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
    return path.parent_path() / platform::path_from_utf8(numbered);
}

std::string register_or_join(
    const DownloadContext& context, DownloadTask task, const std::string& id_prefix, JoinRunning join)
{
    const auto wanted = task.path;
    for (unsigned n = 1;; ++n) {
        if (n > most_numbered)
            task.path = numbered_path(wanted, unsigned(unix_millis() % 1000000000));
        else if (n > 1)
            task.path = numbered_path(wanted, n);
        // Looked at before the registry's lock is taken: the disk is never waited on under it.
        if (n <= most_numbered && file_of_other_download(task.path, task.url))
            continue;
        auto outcome = context.registry.join_or_register(task, id_prefix, join);
        if (auto* joined = std::get_if<DownloadRegistry::Joined>(&outcome))
            return joined->id;
        if (auto* registered = std::get_if<DownloadRegistry::Registered>(&outcome)) {
            std::string id = registered->record->task.id;
            start_job(context, std::move(registered->record), std::move(registered->stopping));
            return id;
        }
    }
}

} // namespace velmora
