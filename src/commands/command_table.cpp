#include "commands/command_table.h"

#include "commands/handlers.h"
#include "settings/settings.h"

namespace velmora {

namespace {

std::optional<std::string> settings_object(const Json& value)
{
    auto decoded = decode_settings(value);
    if (decoded)
        return std::nullopt;
    return decoded.error();
}

constexpr ArgSpec no_args[] = {{"", nullptr}};
constexpr ArgSpec force[] = {{"force", check_bool}};
constexpr ArgSpec product_id[] = {{"productId", check_string}};
constexpr ArgSpec product_and_channel[] = {{"productId", check_string}, {"channel", check_string}};
constexpr ArgSpec download_id[] = {{"downloadId", check_string}};
constexpr ArgSpec url[] = {{"url", check_string}};
constexpr ArgSpec download_and_target[] = {{"downloadId", check_string}, {"targetDir", check_string}};
constexpr ArgSpec shortcuts[] = {{"productId", check_string}, {"targetDir", check_string}, {"startMenu", check_bool},
    {"desktop", check_bool}, {"taskbar", check_bool}};
constexpr ArgSpec ip[] = {{"ip", check_string}};
constexpr ArgSpec settings[] = {{"settings", settings_object}};
constexpr ArgSpec path[] = {{"path", check_string}};

constexpr std::span<const ArgSpec> none(no_args, 0);

// The whole interface between page and core, in one list.
const CommandSpec table[] = {
    {"fetch_catalog", force, handlers::fetch_catalog},
    {"list_installed", none, handlers::list_installed},
    {"launch_app", product_id, handlers::launch_app},
    {"uninstall_app", product_id, handlers::uninstall_app},
    {"start_download", product_and_channel, handlers::start_download},
    {"cancel_download", download_id, handlers::cancel_download},
    {"start_custom_download", url, handlers::start_custom_download},
    {"list_downloads", none, handlers::list_downloads},
    {"install_msi", download_id, handlers::install_msi},
    {"extract_portable", download_and_target, handlers::extract_portable},
    {"create_shortcuts", shortcuts, handlers::create_shortcuts},
    {"fix_github_probe", none, handlers::fix_github_probe},
    {"fix_github_status", none, handlers::fix_github_status},
    {"fix_github_apply", ip, handlers::fix_github_apply},
    {"fix_github_restore", none, handlers::fix_github_restore},
    {"get_settings", none, handlers::get_settings},
    {"set_settings", settings, handlers::set_settings},
    {"scan_folder", path, handlers::scan_folder},
    {"pick_folder", none, handlers::pick_folder},
    {"open_folder", path, handlers::open_folder},
    {"open_url", url, handlers::open_url},
};

} // namespace

std::span<const CommandSpec> command_table() { return table; }

const CommandSpec* find_command(std::string_view name)
{
    for (auto& spec : table) {
        if (name == spec.name)
            return &spec;
    }
    return nullptr;
}

} // namespace velmora
