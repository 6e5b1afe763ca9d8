#include "commands/command_table.h"

#include "commands/handlers.h"
#include "settings/settings.h"

namespace velmora {

namespace {

// Turns the decoder's result round: success becomes nullopt and failure becomes the description.
// The decoded value is dropped, so set_settings decodes the object a second time.
std::optional<std::string> settings_object(const Json& value)
{
    auto decoded = decode_settings(value);
    if (decoded)
        return std::nullopt;
    return decoded.error();
}

constexpr ArgSpec boolean(const char* key) { return {key, check_bool, ArgType::boolean}; }
constexpr ArgSpec string(const char* key) { return {key, check_string, ArgType::string}; }
constexpr ArgSpec optional_boolean(const char* key) { return {key, check_bool, ArgType::boolean, false}; }
constexpr ArgSpec optional_string(const char* key) { return {key, check_string, ArgType::string, false}; }

constexpr ArgSpec no_args[] = {{"", nullptr, ArgType::object}};
constexpr ArgSpec force[] = {boolean("force")};
constexpr ArgSpec check_running[] = {optional_boolean("checkRunning")};
constexpr ArgSpec product_id[] = {string("productId")};
constexpr ArgSpec uninstall[] = {string("productId"), optional_boolean("removeFiles")};
constexpr ArgSpec product_and_channel[] = {string("productId"), string("channel")};
constexpr ArgSpec download_id[] = {string("downloadId")};
constexpr ArgSpec cancel[] = {string("downloadId"), optional_boolean("keepFile")};
constexpr ArgSpec url[] = {string("url")};
constexpr ArgSpec download_and_target[] = {string("downloadId"), string("targetDir")};
constexpr ArgSpec shortcuts[]
    = {string("productId"), string("targetDir"), boolean("startMenu"), boolean("desktop"), boolean("taskbar")};
constexpr ArgSpec ip[] = {string("ip")};
constexpr ArgSpec settings[] = {{"settings", settings_object, ArgType::object, true, "Settings"}};
constexpr ArgSpec path[] = {string("path")};
constexpr ArgSpec start_dir[] = {optional_string("startDir")};

// The length of 0 hides the dummy entry. Naming no_args itself in the table would make the command
// demand a key with an empty name.
constexpr std::span<const ArgSpec> none(no_args, 0);

// The whole interface between page and core, in one list.
const CommandSpec table[] = {
    {"fetch_catalog", force, handlers::fetch_catalog, "Catalog"},
    {"list_installed", check_running, handlers::list_installed, "InstalledApp[]"},
    {"launch_app", product_id, handlers::launch_app, "true"},
    {"uninstall_app", uninstall, handlers::uninstall_app, "boolean"},
    {"start_download", product_and_channel, handlers::start_download, "StartDownloadResult"},
    {"cancel_download", cancel, handlers::cancel_download, "boolean"},
    {"start_custom_download", url, handlers::start_custom_download, "StartDownloadResult"},
    {"list_downloads", none, handlers::list_downloads, "DownloadTaskInfo[]"},
    {"install_msi", download_id, handlers::install_msi, "true"},
    {"extract_portable", download_and_target, handlers::extract_portable, "true"},
    {"create_shortcuts", shortcuts, handlers::create_shortcuts, "ShortcutResult"},
    {"fix_github_probe", none, handlers::fix_github_probe, "IpProbe[]"},
    {"fix_github_status", none, handlers::fix_github_status, "GithubFixStatus"},
    {"fix_github_apply", ip, handlers::fix_github_apply, "GithubFixStatus"},
    {"fix_github_restore", none, handlers::fix_github_restore, "GithubFixStatus"},
    {"get_settings", none, handlers::get_settings, "Settings"},
    {"set_settings", settings, handlers::set_settings, "Settings"},
    {"scan_folder", path, handlers::scan_folder, "InstalledApp[]"},
    {"pick_folder", start_dir, handlers::pick_folder, "string | null"},
    {"open_folder", path, handlers::open_folder, "true"},
    {"open_url", url, handlers::open_url, "true"},
};

} // namespace

std::span<const CommandSpec> command_table() { return table; }

// Compares whole names, case included, and returns null for an unknown one. The pointer leads into
// the static table, so it stays valid and nobody frees it.
const CommandSpec* find_command(std::string_view name)
{
    for (auto& spec : table) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

} // namespace velmora
