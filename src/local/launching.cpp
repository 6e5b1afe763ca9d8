#include "local/launching.h"

#include <system_error>

#include "base/texts.h"
#include "base/utf8.h"
#include "local/installed_apps.h"
#include "local/installed_records.h"
#include "local/running_products.h"
#include "local/unpacked_records.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Builds the whole merged list for one lookup. collect_installed_apps may rewrite a stored version
// on the way, so even a launch can change the records file.
std::optional<InstalledApp> installed_app(const std::string& product_id)
{
    for (auto& app : collect_installed_apps(known_products())) {
        if (app.product_id == product_id)
            return app;
    }
    return std::nullopt;
}

} // namespace

Result<void> install_package(const fs::path& package, std::function<void(int)> ended)
{
    std::error_code ec;
    if (!fs::is_regular_file(package, ec))
        return fail(texts::local_installer_missing);
    auto started = platform::start_installer(package, std::move(ended));
    if (!started)
        return fail(texts::local_installer_start_failed, started.error().text);
    return {};
}

Result<void> launch_app(const std::string& product_id)
{
    auto app = installed_app(product_id);
    if (!app)
        return fail(texts::local_app_not_found);
    if (!app->executable)
        return fail(texts::local_no_executable);
    auto executable = platform::path_from_utf8(*app->executable);
    std::error_code ec;
    if (!fs::is_regular_file(executable, ec))
        return fail(texts::local_executable_gone);
    auto started = platform::start_program(executable);
    if (!started)
        return fail(texts::local_launch_failed, started.error().text);
    return {};
}

Result<bool> uninstall_app(const std::string& product_id, bool remove_files)
{
    auto app = installed_app(product_id);
    if (app && app->uninstall_string && !trim(*app->uninstall_string).empty()) {
        auto started = platform::start_command_line(*app->uninstall_string);
        if (!started)
            return fail(texts::local_uninstaller_start_failed, started.error().text);
        return true;
    }
    auto unpacked = remove_files ? find_unpacked_record(product_id) : std::nullopt;
    if (unpacked)
        TRY(refuse_if_running(platform::path_from_utf8(unpacked->install_location), product_id));
    TRY(remove_installed_records(product_id));
    if (unpacked) {
        remove_unpacked(*unpacked);
        TRY(forget_unpacked(product_id));
    }
    return false;
}

Result<void> open_folder(const std::string& text)
{
    auto path = platform::path_from_utf8(text);
    std::error_code ec;
    // One status answers both questions below, whether the path exists and whether it is a file.
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return fail(texts::local_folder_missing);
    auto opened = fs::is_regular_file(status) ? platform::show_file_in_file_manager(path)
                                              : platform::open_folder_in_file_manager(path);
    if (!opened)
        return fail(texts::local_file_manager_failed, opened.error().text);
    return {};
}

Result<void> open_url(const std::string& url)
{
    auto link = trim(url);
    // The comparison is case-sensitive and made on the trimmed text, which is also what gets
    // opened.
    if (!link.starts_with("https://") && !link.starts_with("http://"))
        return fail(texts::local_only_web_links);
    auto opened = platform::open_web_link(link);
    if (!opened)
        return fail(texts::local_link_failed, opened.error().text);
    return {};
}

} // namespace velmora
