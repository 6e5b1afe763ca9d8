#include "base/texts.h"
#include "commands/handlers.h"
#include "downloader/download_registry.h"
#include "local/installed_apps.h"
#include "local/launching.h"
#include "local/portable_extract.h"
#include "local/shortcuts.h"

namespace velmora::handlers {

namespace {

// The command table has checked the declared arguments' types before a handler runs.
std::string text_arg(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

Json app_list(const std::vector<InstalledApp>& apps)
{
    Json out = Json::array();
    for (auto& app : apps)
        out.push_back(encode_installed_app(app));
    return out;
}

} // namespace

Result<Json> list_installed(const Json&, CommandEnv&)
{
    finish_interrupted_extractions();
    return app_list(collect_installed_apps(known_products()));
}

Result<Json> launch_app(const Json& args, CommandEnv&)
{
    TRY(velmora::launch_app(text_arg(args, "productId")));
    return Json(true);
}

Result<Json> uninstall_app(const Json& args, CommandEnv&)
{
    return Json(TRY(velmora::uninstall_app(text_arg(args, "productId"))));
}

Result<Json> install_msi(const Json& args, CommandEnv& env)
{
    auto task = find_task(env.state.downloads, text_arg(args, "downloadId"));
    if (!task)
        return fail(texts::local_download_not_found);
    // Whatever its state or name: the Windows Installer reports a package it cannot use itself.
    // The answer comes at once; the page hears of the installer's end by an event.
    auto ended = [emit = env.emit, id = task->id](int exit_code) {
        if (emit)
            emit(installer_ended_event, Json{{"downloadId", id}, {"exitCode", exit_code}});
    };
    TRY(install_package(task->path, ended));
    return Json(true);
}

Result<Json> extract_portable(const Json& args, CommandEnv& env)
{
    auto task = find_task(env.state.downloads, text_arg(args, "downloadId"));
    if (!task)
        return fail(texts::local_download_not_found);
    TRY(velmora::extract_portable(task->path, task->product_id, text_arg(args, "targetDir")));
    return Json(true);
}

Result<Json> create_shortcuts(const Json& args, CommandEnv&)
{
    ShortcutChoice choice{
        args.at("startMenu").get<bool>(), args.at("desktop").get<bool>(), args.at("taskbar").get<bool>()};
    auto result = TRY(velmora::create_shortcuts(text_arg(args, "productId"), text_arg(args, "targetDir"), choice));
    return encode_shortcut_result(result);
}

Result<Json> scan_folder(const Json& args, CommandEnv&)
{
    return app_list(TRY(velmora::scan_folder(text_arg(args, "path"))));
}

Result<Json> open_folder(const Json& args, CommandEnv&)
{
    TRY(velmora::open_folder(text_arg(args, "path")));
    return Json(true);
}

Result<Json> open_url(const Json& args, CommandEnv&)
{
    TRY(velmora::open_url(text_arg(args, "url")));
    return Json(true);
}

} // namespace velmora::handlers
