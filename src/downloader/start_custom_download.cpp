#include "base/texts.h"
#include "base/utf8.h"
#include "downloader/download_names.h"
#include "downloader/download_registry.h"
#include "downloader/run_download.h"
#include "downloader/start_download.h"
#include "settings/data_folders.h"
#include "support/time.h"

namespace velmora {

Json encode_start_result(const StartDownloadResult& result)
{
    Json out = Json::object();
    out["downloadId"] = result.download_id;
    return out;
}

Result<StartDownloadResult> start_custom_download(const DownloadContext& context, const std::string& link)
{
    std::string url = trim(link);
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return fail(texts::download_bad_link);

    auto folder = default_download_dir();
    std::shared_ptr<TaskRecord> record;
    std::string id;
    {
        auto& registry = context.state.downloads;
        std::lock_guard guard(registry.lock);
        std::string name = link_file_name(url).value_or("file-" + std::to_string(unix_millis()) + ".bin");
        auto path = folder / name;
        // The same link, or another one onto the same file, while it is still downloading.
        if (auto running = running_task_for(registry, url, path))
            return StartDownloadResult{*running};

        DownloadTask task;
        task.id = new_task_id(registry, "custom-");
        task.product_id = "custom";
        task.channel = "custom";
        task.url = url;
        task.path = path;
        id = task.id;
        record = register_task(registry, std::move(task));
    }
    start_job(context, std::move(record));
    return StartDownloadResult{id};
}

} // namespace velmora
