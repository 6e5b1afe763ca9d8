#pragma once

#include <functional>
#include <string_view>

#include "commands/command_env.h"
#include "support/task_threads.h"

namespace velmora {

// The services of a front end without a window: tasks on their own threads, events to `sink`, the
// folder chooser of the desktop.
struct HeadlessRuntime {
    AppState state;
    TaskThreads pool;
    CommandEnv env;

    explicit HeadlessRuntime(std::function<void(std::string_view, const Json&)> sink);
};

} // namespace velmora
