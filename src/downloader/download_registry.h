#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloader/download_events.h"
#include "downloader/download_task.h"

namespace velmora {

// Inserts `task` under its id. The caller holds the map lock (`registry.lock`); an entry
// already under that id is replaced.
std::shared_ptr<TaskRecord> register_task(DownloadRegistry& registry, DownloadTask task);

// A copy of the record with that id, whatever its state.
std::optional<DownloadTask> find_task(DownloadRegistry& registry, const std::string& id);

// Replaces state, failure and downloaded; total only when `total` is not 0. The caller holds the
// record's lock, and notifies the record's state_changed once it has let go of it.
void update_task(DownloadTask& task, TaskState state, uint64_t downloaded, uint64_t total, std::string failure = {});

// update_task under the record's lock.
void set_task_state(TaskRecord& record, TaskState state, uint64_t downloaded, uint64_t total);

// Blocks until the record's state is no longer "running". A job sets its final state only after
// it has closed (or removed) its file.
void wait_until_ended(TaskRecord& record);

// Every record's summary, greatest id first (plain byte order).
std::vector<DownloadTaskInfo> list_task_infos(DownloadRegistry& registry);

// Sets the cancel flag of the record with that id; false when there is none.
bool cancel_task(DownloadRegistry& registry, const std::string& id);

// The target paths of all records, whatever their state.
std::vector<std::filesystem::path> task_paths(DownloadRegistry& registry);

// With the map lock held: the id of a "running" record not asked to stop that fetches `url` (when
// given) or writes `path`, so that one file is never written by two jobs at once.
std::optional<std::string> running_task_for(
    const DownloadRegistry& registry, const std::optional<std::string>& url, const std::filesystem::path& path);

// With the map lock held: the records asked to stop whose jobs may still hold `path`. A new job for
// that file waits for each of them (wait_until_ended) before it touches it.
std::vector<std::shared_ptr<TaskRecord>> stopping_tasks_for(
    const DownloadRegistry& registry, const std::filesystem::path& path);

// With the map lock held: "<prefix><milliseconds since 1970>", moved on by a millisecond while that
// id is taken, so two starts within one millisecond never share a record.
std::string new_task_id(const DownloadRegistry& registry, const std::string& prefix);

} // namespace velmora
