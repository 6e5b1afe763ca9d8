#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "downloader/download_context.h"

namespace velmora {

// The job behind a task: one GET (resuming the bytes already in the target file), the body
// streamed to the file and hashed, progress events at most every 200 ms, verification, clean-up.
// Its outcome shows only in the record and the events; every job ends with one final event.
void run_download(const DownloadContext& context, const std::shared_ptr<TaskRecord>& record);

// Starts run_download for a registered task as a job of its own, independent of its command, once
// the jobs of the `stopping` tasks (stopping_tasks_for its file) have let go of the file.
void start_job(const DownloadContext& context, std::shared_ptr<TaskRecord> record,
    std::vector<std::shared_ptr<TaskRecord>> stopping = {});

// The file is complete: checks the digest when one is expected (the task is then "verified"), marks
// the task "done", prunes.
void finish_task(const DownloadContext& context, TaskRecord& record, const std::string& digest,
    const std::optional<std::string>& expected, uint64_t downloaded, uint64_t total);

// Ends the task as failed with `reason`; the event says "failed" and carries the reason's kind. The
// target file stays for resume.
void fail_task(const DownloadContext& context, TaskRecord& record, Error reason, uint64_t downloaded, uint64_t total);

// Ends the task as cancelled, once its job has removed (or, for a pause, kept) its file.
void end_cancelled(const DownloadContext& context, TaskRecord& record, uint64_t downloaded, uint64_t total);

// True when `computed` equals `expected` with white space trimmed and ASCII case ignored; an
// empty expected text never matches.
bool digest_matches(const std::string& computed, const std::string& expected);

} // namespace velmora
