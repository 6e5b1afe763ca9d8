#include "downloader/download_registry.h"

#include <algorithm>

#include "downloader/part_record.h"
#include "support/time.h"

namespace velmora {

std::shared_ptr<TaskRecord> DownloadRegistry::add(DownloadTask task)
{
    auto id = task.id;
    auto record = std::make_shared<TaskRecord>(std::move(task));
    std::lock_guard guard(m_lock);
    m_tasks[id] = record;
    return record;
}

std::optional<DownloadTask> DownloadRegistry::find(const std::string& id) const
{
    std::lock_guard map_guard(m_lock);
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return std::nullopt;
    std::lock_guard record_guard(it->second->lock);
    return it->second->task;
}

std::vector<DownloadTaskInfo> DownloadRegistry::list() const
{
    std::vector<DownloadTaskInfo> infos;
    {
        std::lock_guard map_guard(m_lock);
        infos.reserve(m_tasks.size());
        for (auto& [id, record] : m_tasks) {
            std::lock_guard record_guard(record->lock);
            infos.push_back(task_info(record->task));
        }
    }
    // std::string compares as unsigned bytes; a prefix sorts before the longer id, so after it here.
    std::sort(infos.begin(), infos.end(), [](auto& a, auto& b) { return a.download_id > b.download_id; });
    return infos;
}

bool DownloadRegistry::cancel(const std::string& id, CancelMode mode)
{
    std::optional<std::filesystem::path> discard;
    {
        std::lock_guard map_guard(m_lock);
        auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return false;
        std::unique_lock record_guard(it->second->lock);
        auto& task = it->second->task;
        if (task.state == TaskState::cancelled && task.keep_file->load() && mode == CancelMode::remove_file) {
            // A paused task cancelled: its job has ended, so its kept files go here, unless a later
            // task has taken the file on since (a resume).
            auto path = task.path;
            task.keep_file->store(false);
            record_guard.unlock();
            bool taken = std::any_of(m_tasks.begin(), m_tasks.end(), [&](auto& other) {
                if (other.second == it->second)
                    return false;
                std::lock_guard other_guard(other.second->lock);
                return other.second->task.path == path;
            });
            if (!taken)
                discard = path;
        } else {
            // The job reads the mode once it sees the flag: stored first, released by the flag's store.
            task.keep_file->store(mode == CancelMode::keep_file);
            task.cancel->store(true);
        }
    }
    if (discard) {
        // Off the lock: a single-connection part is the target itself, a segmented one `.part`.
        std::error_code ignored;
        std::filesystem::remove(*discard, ignored);
        remove_part(*discard);
    }
    return true;
}

std::vector<std::filesystem::path> DownloadRegistry::paths() const
{
    std::vector<std::filesystem::path> paths;
    std::lock_guard map_guard(m_lock);
    for (auto& [id, record] : m_tasks) {
        std::lock_guard record_guard(record->lock);
        paths.push_back(record->task.path);
    }
    return paths;
}

std::variant<DownloadRegistry::Joined, DownloadRegistry::Registered, DownloadRegistry::PathTaken>
DownloadRegistry::join_or_register(DownloadTask task, const std::string& id_prefix, JoinRunning join)
{
    std::lock_guard map_guard(m_lock);
    std::vector<std::shared_ptr<TaskRecord>> stopping;
    for (auto& [id, record] : m_tasks) {
        std::lock_guard record_guard(record->lock);
        const DownloadTask& other = record->task;
        if (other.state != TaskState::running)
            continue;
        bool same_url = other.url == task.url;
        bool same_path = other.path == task.path;
        // A task asked to stop is on its way out; it carries no new start, but its file is its
        // own until it ends.
        if (other.cancel->load()) {
            if (same_path && same_url)
                stopping.push_back(record);
            else if (same_path)
                return PathTaken{};
            continue;
        }
        if (same_url && (same_path || join == JoinRunning::same_link_or_file))
            return Joined{other.id};
        if (same_path)
            return PathTaken{};
    }
    task.id = new_id(id_prefix);
    auto id = task.id;
    auto record = std::make_shared<TaskRecord>(std::move(task));
    m_tasks[id] = record;
    return Registered{std::move(record), std::move(stopping)};
}

// "<prefix><milliseconds since 1970>", moved on by a millisecond while that id is taken, so two
// starts within one millisecond never share a record.
std::string DownloadRegistry::new_id(const std::string& prefix) const
{
    for (uint64_t millis = unix_millis();; ++millis) {
        std::string id = prefix + std::to_string(millis);
        if (!m_tasks.contains(id))
            return id;
    }
}

void update_task(DownloadTask& task, TaskState state, uint64_t downloaded, uint64_t total, Error failure)
{
    task.state = state;
    task.failure = std::move(failure);
    task.downloaded = downloaded;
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

} // namespace velmora
