#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/command_env.h"
#include "support/json.h"

namespace velmora {

// Checks one argument value; returns the decoder's description when it does not fit.
using ArgCheck = std::optional<std::string> (*)(const Json& value);

struct ArgSpec {
    const char* key;
    ArgCheck check;
};

// A handler gets the argument object with every declared argument present and of its type.
using CommandHandler = Result<Json> (*)(const Json& args, CommandEnv& env);

struct CommandSpec {
    const char* name;
    std::span<const ArgSpec> args;
    CommandHandler handler;
};

std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

} // namespace velmora
