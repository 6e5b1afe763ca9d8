#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "downloader/download_events.h"
#include "downloader/download_task.h"

namespace velmora {

// Which running task a new start joins instead of writing the same file a second time.
enum class JoinRunning { same_file, same_link_or_file };

// How cancel_download stops a task: the partial file deleted, or kept with its record (a pause,
// resumed by the next start of the same download).
enum class CancelMode { remove_file, keep_file };

// The tasks of this run, by id. The map's lock is taken only inside these operations, and a
// record's lock only under it or alone, so the lock order (map, then record) holds by construction.
// No operation waits on the network or the disk while it holds a lock.
class DownloadRegistry {
public:
    // Inserts `task` under its id; an entry already under that id is replaced.
    std::shared_ptr<TaskRecord> add(DownloadTask task);

    // A copy of the record with that id, whatever its state.
    std::optional<DownloadTask> find(const std::string& id) const;

    // Every record's summary, greatest id first (plain byte order).
    std::vector<DownloadTaskInfo> list() const;

    // Sets the cancel flag of the record with that id; false when there is none. A paused task
    // (ended "cancelled" with its files kept) cancelled with remove_file loses its files at once.
    bool cancel(const std::string& id, CancelMode mode = CancelMode::remove_file);

    // The target paths of all records, whatever their state.
    std::vector<std::filesystem::path> paths() const;

    // The start joins this running task, which carries the same download.
    struct Joined {
        std::string id;
    };
    // The task is in, under a new id; its job starts once the jobs of `stopping` (cancelled tasks
    // on the same file) have let go of that file.
    struct Registered {
        std::shared_ptr<TaskRecord> record;
        std::vector<std::shared_ptr<TaskRecord>> stopping;
    };
    // Another download (another link) is writing `task.path`: the start takes another name.
    struct PathTaken { };

    // One step under the lock: join a running task that `join` matches (by url, or by path for
    // the same url), or register `task` under "<id_prefix><milliseconds since 1970>".
    std::variant<Joined, Registered, PathTaken> join_or_register(
        DownloadTask task, const std::string& id_prefix, JoinRunning join);

private:
    std::string new_id(const std::string& prefix) const;

    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<TaskRecord>> m_tasks;
};

// The registry's operations under the names the other subsystems use.
inline std::shared_ptr<TaskRecord> register_task(DownloadRegistry& registry, DownloadTask task)
{
    return registry.add(std::move(task));
}
inline std::optional<DownloadTask> find_task(const DownloadRegistry& registry, const std::string& id)
{
    return registry.find(id);
}

// Replaces state, failure and downloaded; total only when `total` is not 0. The caller holds the
// record's lock, and notifies the record's state_changed once it has let go of it.
void update_task(DownloadTask& task, TaskState state, uint64_t downloaded, uint64_t total, Error failure = {});

// update_task under the record's lock.
void set_task_state(TaskRecord& record, TaskState state, uint64_t downloaded, uint64_t total);

// Blocks until the record's state is no longer "running". A job sets its final state only after
// it has closed (or removed) its file.
void wait_until_ended(TaskRecord& record);

} // namespace velmora
