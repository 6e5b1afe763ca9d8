#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace velmora {

enum class TaskState { running, done, failed, cancelled };

// The state as the progress events and list_downloads name it.
constexpr const char* task_state_name(TaskState state)
{
    switch (state) {
    case TaskState::running:
        return "running";
    case TaskState::done:
        return "done";
    case TaskState::failed:
        return "failed";
    case TaskState::cancelled:
        return "cancelled";
    }
    return "failed";
}

// One download's fields. Copies of it are handed out by find_task; the registry's own copy lives in
// a TaskRecord, under that record's lock.
struct DownloadTask {
    std::string id;
    std::string product_id; // the catalog product, or "custom" for a direct link
    std::string channel; // the channel text given to start_download, or "custom"
    std::string url;
    std::filesystem::path path;
    TaskState state = TaskState::running;
    Error failure; // why a failed task failed; empty otherwise
    std::optional<std::string> sha256; // expected digest, hexadecimal
    bool verified = false; // done, and its SHA-256 was checked
    // Set by cancel_download and read by the job without any lock; shared by every copy.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Set before `cancel` when the cancel is a pause: the partial file and its record stay.
    std::shared_ptr<std::atomic<bool>> keep_file = std::make_shared<std::atomic<bool>>(false);
    uint64_t total = 0; // expected final size, 0 while none has been stated
    uint64_t downloaded = 0; // bytes of the target file known to be written
};

// The shared record: held by the registry's map and by the task's job, so it outlives both.
struct TaskRecord {
    std::mutex lock; // held only while fields are copied or replaced
    // Notified whenever the state is replaced: a job waits on it for a task asked to stop to let
    // go of their common file.
    std::condition_variable state_changed;
    DownloadTask task;

    explicit TaskRecord(DownloadTask t) : task(std::move(t)) { }
};

} // namespace velmora
