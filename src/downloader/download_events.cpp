#include "downloader/download_events.h"

#include "base/utf8.h"
#include "platform/path_text.h"
#include "support/error_members.h"

namespace velmora {

Json encode_progress(const DownloadProgress& p)
{
    Json out = Json::object();
    out["downloadId"] = p.download_id;
    out["downloaded"] = p.downloaded;
    out["total"] = p.total;
    out["speed"] = p.speed;
    out["state"] = task_state_name(p.state);
    if (p.state == TaskState::failed)
        add_error_members(out, p.failure);
    if (p.state == TaskState::done && p.verified)
        out["verified"] = true;
    return out;
}

DownloadTaskInfo task_info(const DownloadTask& task)
{
    DownloadTaskInfo info;
    info.download_id = task.id;
    info.url = task.url;
    // Paths become text lossily: bytes that are not UTF-8 turn into U+FFFD.
    info.file_name = to_valid_utf8(platform::path_text(task.path.filename()));
    info.state = task_state_name(task.state);
    if (task.state == TaskState::failed) {
        info.state += ":" + task.failure.text;
        info.failure = task.failure.cause;
    }
    info.verified = task.state == TaskState::done && task.verified;
    info.downloaded = task.downloaded;
    info.total = task.total;
    info.path = to_valid_utf8(platform::path_text(task.path));
    return info;
}

Json encode_task_info(const DownloadTaskInfo& info)
{
    Json out = Json::object();
    out["downloadId"] = info.download_id;
    out["url"] = info.url;
    out["fileName"] = info.file_name;
    out["state"] = info.state;
    out["downloaded"] = info.downloaded;
    out["total"] = info.total;
    out["path"] = info.path;
    add_error_members(out, info.failure);
    if (info.verified)
        out["verified"] = true;
    return out;
}

void emit_progress(const EventSink& emit, const DownloadProgress& progress)
{
    // Calling an empty std::function would throw, so a context without a sink simply sends
    // nothing.
    if (emit)
        emit(progress_event, encode_progress(progress));
}

} // namespace velmora
