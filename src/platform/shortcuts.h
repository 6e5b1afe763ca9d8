#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::platform {

struct ShortcutRequest {
    std::string name; // what the user sees
    std::string file_stem; // the shortcut file's name without extension; one safe path component
    std::filesystem::path target;
    std::filesystem::path work_folder;
    bool start_menu = false; // the maker's folder in the user's program menu
    bool desktop = false;
    bool taskbar = false;
};

struct ShortcutOutcome {
    bool start_menu = false;
    bool desktop = false;
    bool taskbar = false;
    // What the system said about a shortcut it did not save (shown with a failed taskbar one).
    std::string diagnostics;
    // The shortcut files saved, where the platform knows them (empty otherwise).
    std::vector<std::filesystem::path> saved_files;
};

// Saves the requested shortcuts, replacing ones of the same name. Each place succeeds or fails on
// its own; the error is the system's description of why no shortcut could be attempted at all.
Result<ShortcutOutcome> save_shortcuts(const ShortcutRequest& request);

} // namespace velmora::platform
