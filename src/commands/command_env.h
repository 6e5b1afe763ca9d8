#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_state.h"
#include "support/json.h"

namespace velmora {

// What a command gets besides its arguments: the shared state and the front end's services.
struct CommandEnv {
    AppState& state;
    // Sends one event to the page; callable from any thread.
    std::function<void(std::string_view name, const Json& payload)> emit;
    // Runs work that outlives its command (a download job).
    std::function<void(std::function<void()>)> spawn;
    // The folder chooser of the front end (the window's own dialog, or one without a window),
    // opened at the given folder when it is not empty.
    std::function<std::optional<std::string>(const std::string& start)> pick_folder;
};

} // namespace velmora
