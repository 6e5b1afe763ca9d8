#include "cli/headless_env.h"

#include "base/texts.h"
#include "platform/folder_picker.h"

namespace velmora {

HeadlessRuntime::HeadlessRuntime(std::function<void(std::string_view, const Json&)> sink)
    : env{state, std::move(sink), [this](std::function<void()> task) { pool.spawn(std::move(task)); },
        [](const std::string& start) {
            return platform::pick_folder_without_window(texts::folder_dialog_title, start);
        }}
{
}

} // namespace velmora
