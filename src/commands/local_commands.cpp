#include "base/texts.h"
#include "commands/handlers.h"
#include "downloader/download_registry.h"
#include "local/installed_apps.h"
#include "local/launching.h"
#include "local/portable_extract.h"
#include "local/running_products.h"
#include "local/shortcuts.h"
#include "local/unpacked_records.h"
#include "platform/running_programs.h"

namespace velmora::handlers {

namespace {

// The command table has checked the declared arguments' types before a handler runs.
std::string text_arg(const Json& args, const char* key) { return args.at(key).get<std::string>(); }

// Shared by list_installed and scan_folder, so the page gets the same entry format from both. No
// apps gives an empty array, not null.
Json app_list(const std::vector<InstalledApp>& apps)
{
    Json out = Json::array();
    for (auto& app : apps)
        out.push_back(encode_installed_app(app));
    return out;
}

// An optional boolean argument: absent or null is false; another type is refused as a declared
// argument of the wrong type is.
Result<bool> optional_flag(const Json& args, const char* key, const char* command)
{
    const Json* value = member(args, key);
    if (!value)
        return false;
    if (auto wrong = check_bool(*value))
        return fail(std::string("invalid args `") + key + "` for command `" + command + "`: " + *wrong);
    return value->get<bool>();
}

// What an extraction unpacked for a portable entry: {"files", "bytes", "shortcuts"}.
void add_unpacked(Json& entry, const InstalledApp& app)
{
    if (app.source != "velmora" || !app.install_location)
        return;
    auto record = find_unpacked_record(app.product_id);
    if (!record || record->install_location != *app.install_location)
        return;
    uint64_t bytes = 0;
    for (auto& file : record->files)
        bytes += file.size;
    entry["unpacked"]
        = Json{{"files", record->files.size()}, {"bytes", bytes}, {"shortcuts", record->shortcuts.size()}};
}

} // namespace

Result<Json> list_installed(const Json& args, CommandEnv&)
{
    bool check_running = TRY(optional_flag(args, "checkRunning", "list_installed"));
    finish_interrupted_extractions();
    auto apps = collect_installed_apps(known_products());
    Json out = app_list(apps);
    // The process list is taken only when asked for, and once for the whole list.
    std::vector<std::filesystem::path> running;
    if (check_running)
        running = platform::running_executables();
    for (size_t i = 0; i < apps.size(); ++i) {
        add_unpacked(out[i], apps[i]);
        if (check_running)
            out[i]["running"] = runs_from_its_folder(apps[i], running);
    }
    return out;
}

Result<Json> launch_app(const Json& args, CommandEnv&)
{
    TRY(velmora::launch_app(text_arg(args, "productId")));
    return Json(true);
}

Result<Json> uninstall_app(const Json& args, CommandEnv&)
{
    bool remove_files = TRY(optional_flag(args, "removeFiles", "uninstall_app"));
    return Json(TRY(velmora::uninstall_app(text_arg(args, "productId"), remove_files)));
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
    // The file and the product come from the download's record; the page chooses only the target
    // folder.
    TRY(velmora::extract_portable(task->path, task->product_id, text_arg(args, "targetDir")));
    return Json(true);
}

Result<Json> create_shortcuts(const Json& args, CommandEnv&)
{
    // The values are positional: their order must match the fields of ShortcutChoice, and as all
    // three are bools the compiler would not notice a swap.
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
