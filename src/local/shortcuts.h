#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

struct ShortcutResult {
    bool start_menu = false;
    bool desktop = false;
    bool taskbar = false;
    std::vector<std::string> messages; // one per requested shortcut not saved: menu, desktop, taskbar
};

struct ShortcutChoice {
    bool start_menu = false;
    bool desktop = false;
    bool taskbar = false;
};

// Shortcuts to the main executable of a product extracted into `target_dir`.
Result<ShortcutResult> create_shortcuts(
    const std::string& product_id, const std::string& target_dir, ShortcutChoice choice);

Json encode_shortcut_result(const ShortcutResult& result);

} // namespace velmora
