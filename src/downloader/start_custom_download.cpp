/*
 * Turns a link typed or pasted as text into a download task and hands it to register_or_join,
 * whose id is the answer. It also holds the JSON form of that answer.
 */
#include "base/texts.h"
#include "base/utf8.h"
#include "downloader/download_names.h"
#include "downloader/register_or_join.h"
#include "downloader/start_download.h"
#include "platform/path_text.h"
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

    DownloadTask task;
    task.product_id = "custom";
    task.channel = "custom";
    task.url = url;
    // A link that yields no file name gets one from the clock, such as file-1700000000000.bin.
    task.path = default_download_dir()
        / platform::path_from_utf8(link_file_name(url).value_or("file-" + std::to_string(unix_millis()) + ".bin"));
    // The same link, or another one onto the same file, while it is still downloading.
    return StartDownloadResult{register_or_join(context, std::move(task), "custom-", JoinRunning::same_link_or_file)};
}

} // namespace velmora
