#include "local/shortcuts.h"

#include <system_error>

#include "base/texts.h"
#include "base/utf8.h"
#include "local/installed_apps.h"
#include "local/unpacked_records.h"
#include "platform/path_text.h"
#include "platform/shortcuts.h"
#include "support/file_names.h"

namespace velmora {

namespace fs = std::filesystem;

Result<ShortcutResult> create_shortcuts(
    const std::string& product_id, const std::string& target_dir, ShortcutChoice choice)
{
    auto folder = platform::path_from_utf8(target_dir);
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return fail(texts::local_install_folder_missing);
    std::string display_name = product_id;
    for (auto& product : known_products()) {
        if (product.id == product_id) {
            display_name = product.name;
            break;
        }
    }
    auto executable = find_main_executable(folder, product_id, display_name);
    if (!executable)
        return fail(texts::local_shortcut_no_executable);

    fs::path target = platform::path_from_utf8(*executable);
    fs::path work = target.has_parent_path() ? target.parent_path() : fs::path(".");
    auto saved = platform::save_shortcuts(
        {display_name, safe_file_name(display_name), target, work, choice.start_menu, choice.desktop, choice.taskbar});
    if (!saved)
        return fail(texts::local_shortcut_maker_failed, saved.error().text);

    // Remembered for an uninstall that removes what Velmora put in place; a failure to note them
    // leaves the shortcuts made.
    std::vector<std::string> files;
    for (auto& file : saved->saved_files)
        files.push_back(platform::path_text(file));
    if (!files.empty())
        (void)record_shortcuts(product_id, target_dir, files);

    ShortcutResult result{saved->start_menu, saved->desktop, saved->taskbar, {}};
    if (choice.start_menu && !result.start_menu)
        result.messages.emplace_back(texts::local_start_menu_failed);
    if (choice.desktop && !result.desktop)
        result.messages.emplace_back(texts::local_desktop_failed);
    if (choice.taskbar && !result.taskbar) {
        auto said = trim(saved->diagnostics);
        result.messages.push_back(
            said.empty() ? std::string(texts::local_taskbar_refused) : std::string(texts::local_taskbar_failed) + said);
    }
    return result;
}

Json encode_shortcut_result(const ShortcutResult& result)
{
    Json out = Json::object();
    out["startMenu"] = result.start_menu;
    out["desktop"] = result.desktop;
    out["taskbar"] = result.taskbar;
    out["messages"] = result.messages;
    return out;
}

} // namespace velmora
