#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// The browser that shows the page in an app window of its own, when there is no web view.
namespace velmora::platform {

// A browser of the Chromium family, which opens a page as an app window (`--app=`): Edge first,
// then Chrome, then Chromium. On Windows from the App Paths entries of the registry, then their
// usual folders; elsewhere from PATH.
std::optional<std::filesystem::path> find_app_browser();

// A program started and watched: `wait` returns when it has ended.
class WatchedProcess {
public:
    virtual ~WatchedProcess() = default;
    virtual void wait() = 0;
};

// Starts `argv` (program first, never through a shell) with none of our standard streams. The
// error is the system's description.
Result<std::unique_ptr<WatchedProcess>> start_watched(const std::vector<std::string>& argv);

// Tells the user something when there may be no console to say it on: a message box on Windows,
// standard error elsewhere.
void show_message(std::string_view title, std::string_view text);

} // namespace velmora::platform
