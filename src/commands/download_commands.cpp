#include "base/utf8.h"
#include "commands/handlers.h"
#include "downloader/download_registry.h"
#include "downloader/start_download.h"
#include "local/installed_records.h"

namespace velmora::handlers {

namespace {

// Read when a download ends: a product installed since the download began is spared too.
std::vector<std::filesystem::path> recorded_install_folders()
{
    // Records with no location or a blank one are skipped, as they name no folder to spare.
    std::vector<std::filesystem::path> folders;
    for (auto& record : load_installed_records()) {
        if (record.install_location && !trim(*record.install_location).empty())
            folders.emplace_back(*record.install_location);
    }
    return folders;
}

// The context refers to the registry in env.state, so that state must outlive the jobs. The folder
// function is passed uncalled, to be run later.
DownloadContext download_context(CommandEnv& env)
{
    return DownloadContext{env.state.downloads, env.emit, env.spawn, recorded_install_folders};
}

} // namespace

Result<Json> start_download(const Json& args, CommandEnv& env)
{
    // The velmora:: prefix is needed: inside this namespace the plain name finds the handler
    // itself.
    auto started = TRY(velmora::start_download(download_context(env), env.state.last_forced_refresh,
        args["productId"].get<std::string>(), args["channel"].get<std::string>()));
    return encode_start_result(started);
}

// `keepFile: true` pauses: the task ends "cancelled" with its partial file and record kept, and the
// next start of the same download resumes it.
Result<Json> cancel_download(const Json& args, CommandEnv& env)
{
    // The table has checked its type; missing and null mean a plain cancel.
    const Json* keep = member(args, "keepFile");
    bool keep_file = keep && keep->is_boolean() && keep->get<bool>();
    return Json(env.state.downloads.cancel(
        args["downloadId"].get<std::string>(), keep_file ? CancelMode::keep_file : CancelMode::remove_file));
}

Result<Json> start_custom_download(const Json& args, CommandEnv& env)
{
    auto started = TRY(velmora::start_custom_download(download_context(env), args["url"].get<std::string>()));
    return encode_start_result(started);
}

Result<Json> list_downloads(const Json&, CommandEnv& env)
{
    Json out = Json::array();
    for (auto& info : env.state.downloads.list())
        out.push_back(encode_task_info(info));
    return out;
}

} // namespace velmora::handlers
