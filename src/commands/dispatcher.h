#pragma once

#include <functional>
#include <string>
#include <variant>

#include "base/result.h"
#include "commands/command_env.h"
#include "support/json.h"

namespace velmora {

// The one answer of an invocation: the result, or the error text.
struct Answer {
    bool ok = false;
    Json value; // when ok
    std::string error; // otherwise
    ErrorCause cause; // and what kind of failure it is
};

// Runs one invocation to its answer on the calling thread: name lookup, argument decoding with the
// bridge's own error texts, then the handler.
Answer run_command(const std::string& name, const Json& args, CommandEnv& env);

// Starts the invocation as its own task (env.spawn) and returns at once; `reply` is called once,
// from that task, when it ends. Invocations run concurrently and answer in completion order.
void dispatch(const std::string& name, Json args, CommandEnv& env, std::function<void(Answer)> reply);

// Invocations dispatched in this process and not yet answered (the download jobs they started do
// not count): the program's end can tell whether a command is still at work, an unpacking in the
// middle of its move for one.
size_t commands_running();

} // namespace velmora
