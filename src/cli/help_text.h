#pragma once

#include <string>

#include "commands/command_table.h"

namespace velmora {

// `velmora --help`: every form of the program, its options and every command with its arguments.
std::string program_help();

// `velmora call NAME --help`.
std::string command_help(const CommandSpec& command);

// The arguments of a command on one line, as in the help: `productId（字符串）、channel（字符串）`.
std::string argument_line(const CommandSpec& command);

} // namespace velmora
