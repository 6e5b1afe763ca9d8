#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "downloader/download_task.h"
#include "support/json.h"

namespace velmora {

inline constexpr const char* progress_event = "download://progress";

// The payload of "download://progress". A failure's reason is read from the record, never sent.
struct DownloadProgress {
    DownloadProgress() = default;
    DownloadProgress(std::string id, uint64_t downloaded, uint64_t total, double speed, TaskState state)
        : download_id(std::move(id)), downloaded(downloaded), total(total), speed(speed), state(state)
    {
    }

    std::string download_id;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    double speed = 0; // bytes per second since the previous event; 0 in the final one
    TaskState state = TaskState::running;
    ErrorCause failure; // a failed task's kind of failure ("errorKind" …)
    bool verified = false; // done, with its SHA-256 checked
};

// One entry of list_downloads.
struct DownloadTaskInfo {
    std::string download_id;
    std::string url;
    std::string file_name;
    std::string state; // "failed:" followed by the reason for a failed task
    uint64_t downloaded = 0;
    uint64_t total = 0;
    std::string path;
    ErrorCause failure; // a failed task's kind of failure
    bool verified = false;
};

Json encode_progress(const DownloadProgress& progress);
DownloadTaskInfo task_info(const DownloadTask& task);
Json encode_task_info(const DownloadTaskInfo& info);

// The page's event channel, callable from any thread.
using EventSink = std::function<void(std::string_view name, const Json& payload)>;

// Sends one progress event to the page; a failure to send is ignored.
void emit_progress(const EventSink& emit, const DownloadProgress& progress);

} // namespace velmora
