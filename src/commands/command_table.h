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

// The JSON type an argument takes, as the command line's help names it.
enum class ArgType { boolean, string, object };

struct ArgSpec {
    const char* key;
    ArgCheck check;
    ArgType type;
    // An optional argument may be missing or null, both absent to member().
    bool required = true;
    // The record an object argument holds, by its name in the schema.
    const char* record = nullptr;
};

// A handler gets the argument object with every required argument present and of its type, and
// each optional one absent, null or of its type.
using CommandHandler = Result<Json> (*)(const Json& args, CommandEnv& env);

struct CommandSpec {
    const char* name;
    std::span<const ArgSpec> args;
    CommandHandler handler;
    // The result's type as the schema writes it: a JSON type, a record name, `Name[]` for an array,
    // alternatives joined by " | ".
    const char* result;
};

std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

} // namespace velmora
