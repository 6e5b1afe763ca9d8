/*
 * Keeps the records of downloads and answers questions about them from several threads. The
 * registry's lock guards the map and each record's own lock guards its task; where both are taken,
 * the map's comes first, and reversing that could deadlock. Functions that take a const registry,
 * and register_task, leave the map's lock to the caller. That way looking for a clash, choosing an
 * id and registering can happen under one hold.
 */
#include "downloader/download_registry.h"

#include <algorithm>

#include "support/time.h"

namespace velmora {

// The caller must hold registry.lock. An id already in the map would have its record replaced, so
// it should come from new_task_id under the same hold.
std::shared_ptr<TaskRecord> register_task(DownloadRegistry& registry, DownloadTask task)
{
    auto id = task.id;
    auto record = std::make_shared<TaskRecord>(std::move(task));
    registry.tasks[id] = record;
    return record;
}

// Returns a snapshot: later progress does not show in it, and changing it leaves the record as it
// was.
std::optional<DownloadTask> find_task(DownloadRegistry& registry, const std::string& id)
{
    std::lock_guard map_guard(registry.lock);
    auto it = registry.tasks.find(id);
    if (it == registry.tasks.end())
        return std::nullopt;
    std::lock_guard record_guard(it->second->lock);
    return it->second->task;
}

// Neither locks nor wakes waiters; set_task_state adds both.
void update_task(DownloadTask& task, TaskState state, uint64_t downloaded, uint64_t total, std::string failure)
{
    task.state = state;
    task.failure = std::move(failure);
    task.downloaded = downloaded;
    // Zero stands for an unknown size and keeps the earlier one: after a total of 500, an update
    // with 0 leaves 500.
    if (total != 0)
        task.total = total;
}

void set_task_state(TaskRecord& record, TaskState state, uint64_t downloaded, uint64_t total)
{
    {
        std::lock_guard guard(record.lock);
        update_task(record.task, state, downloaded, total);
    }
    // Sent after the lock is released, so woken threads can take it at once, and to all because
    // several may wait on one record.
    record.state_changed.notify_all();
}

// Returns at once for a task that has already ended. Waiting gives up only the record's lock, so a
// caller still holding registry.lock would block commands such as cancel_task.
void wait_until_ended(TaskRecord& record)
{
    std::unique_lock guard(record.lock);
    record.state_changed.wait(guard, [&] { return record.task.state != TaskState::running; });
}

std::vector<DownloadTaskInfo> list_task_infos(DownloadRegistry& registry)
{
    std::vector<DownloadTaskInfo> infos;
    {
        std::lock_guard map_guard(registry.lock);
        infos.reserve(registry.tasks.size());
        for (auto& [id, record] : registry.tasks) {
            std::lock_guard record_guard(record->lock);
            infos.push_back(task_info(record->task));
        }
    }
    // std::string compares as unsigned bytes; a prefix sorts before the longer id, so after it here.
    std::sort(infos.begin(), infos.end(), [](auto& a, auto& b) { return a.download_id > b.download_id; });
    return infos;
}

bool cancel_task(DownloadRegistry& registry, const std::string& id)
{
    std::lock_guard map_guard(registry.lock);
    auto it = registry.tasks.find(id);
    if (it == registry.tasks.end())
        return false;
    std::lock_guard record_guard(it->second->lock);
    // Only raises the flag: the state stays running until the job itself reports an end. A task
    // that has already ended also gives true.
    it->second->task.cancel->store(true);
    return true;
}

// Ended tasks count too, so their files are in the list as well.
std::vector<std::filesystem::path> task_paths(DownloadRegistry& registry)
{
    std::vector<std::filesystem::path> paths;
    std::lock_guard map_guard(registry.lock);
    for (auto& [id, record] : registry.tasks) {
        std::lock_guard record_guard(record->lock);
        paths.push_back(record->task.path);
    }
    return paths;
}

// Either match is enough: the same URL, or another URL that would write to the same path. Without
// a URL only the path counts.
std::optional<std::string> running_task_for(
    const DownloadRegistry& registry, const std::optional<std::string>& url, const std::filesystem::path& path)
{
    for (auto& [id, record] : registry.tasks) {
        std::lock_guard record_guard(record->lock);
        const DownloadTask& task = record->task;
        // A task asked to stop is on its way out; it carries no new start.
        if (task.state == TaskState::running && !task.cancel->load()
            && ((url && task.url == *url) || task.path == path))
            return task.id;
    }
    return std::nullopt;
}

// The counterpart of running_task_for: tasks asked to stop that may still have the file in use.
// The shared pointers keep the records alive, so the caller can release registry.lock before
// waiting on them.
std::vector<std::shared_ptr<TaskRecord>> stopping_tasks_for(
    const DownloadRegistry& registry, const std::filesystem::path& path)
{
    std::vector<std::shared_ptr<TaskRecord>> stopping;
    for (auto& [id, record] : registry.tasks) {
        std::lock_guard record_guard(record->lock);
        const DownloadTask& task = record->task;
        if (task.state == TaskState::running && task.cancel->load() && task.path == path)
            stopping.push_back(record);
    }
    return stopping;
}

std::string new_task_id(const DownloadRegistry& registry, const std::string& prefix)
{
    // Counts up past ids in use: if "a-1000" is taken at millisecond 1000, the result is "a-1001".
    // Nothing is reserved, so registry.lock must stay held until the task is registered.
    for (uint64_t millis = unix_millis();; ++millis) {
        std::string id = prefix + std::to_string(millis);
        if (!registry.tasks.contains(id))
            return id;
    }
}

} // namespace velmora
