/*
 * Answers a download start with a running task's id or a newly registered one, choosing under the
 * registry lock and launching after its release.
 */
#include "downloader/register_or_join.h"

#include <mutex>
#include <optional>
#include <vector>

#include "downloader/download_registry.h"
#include "downloader/run_download.h"

namespace velmora {

std::string register_or_join(
    const DownloadContext& context, DownloadTask task, const std::string& id_prefix, JoinRunning join)
{
    std::shared_ptr<TaskRecord> record;
    std::vector<std::shared_ptr<TaskRecord>> stopping;
    std::string id;
    {
        auto& registry = context.registry;
        // Held across search and registration, so two simultaneous starts cannot both miss and
        // register the same file.
        std::lock_guard guard(registry.lock);
        auto url = join == JoinRunning::same_link_or_file ? std::optional(task.url) : std::nullopt;
        if (auto running = running_task_for(registry, url, task.path))
            return *running;
        task.id = new_task_id(registry, id_prefix);
        id = task.id;
        stopping = stopping_tasks_for(registry, task.path);
        record = register_task(registry, std::move(task));
    }
    // If spawning throws a std::exception, start_job marks the task failed and the id is still
    // returned.
    start_job(context, std::move(record), std::move(stopping));
    return id;
}

} // namespace velmora
