/*
 * Ties each command name the page may send to the arguments it must carry and the handler that
 * runs it. The dispatcher looks a name up with find_command, walks the entry's specs in their
 * listed order and calls the handler only when each check has passed. Handlers read their keys
 * without testing for them, so an argument that a handler reads must be declared here.
 */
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

// C++ has no arrays of length zero, so this holds one dummy entry whose null check must not be
// called.
constexpr ArgSpec no_args[] = {{"", nullptr, ArgType::object}};
// A CommandSpec only views its specs through a span, so these arrays need static storage to live
// as long as the table.
constexpr ArgSpec force[] = {boolean("force")};
constexpr ArgSpec product_id[] = {string("productId")};
constexpr ArgSpec product_and_channel[] = {string("productId"), string("channel")};
constexpr ArgSpec download_id[] = {string("downloadId")};
constexpr ArgSpec url[] = {string("url")};
constexpr ArgSpec download_and_target[] = {string("downloadId"), string("targetDir")};
constexpr ArgSpec shortcuts[]
    = {string("productId"), string("targetDir"), boolean("startMenu"), boolean("desktop"), boolean("taskbar")};
constexpr ArgSpec ip[] = {string("ip")};
constexpr ArgSpec settings[] = {{"settings", settings_object, ArgType::object}};
constexpr ArgSpec path[] = {string("path")};

// The length of 0 hides the dummy entry. Naming no_args itself in the table would make the command
// demand a key with an empty name.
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
