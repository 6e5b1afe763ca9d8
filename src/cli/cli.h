#pragma once

#include <string>

namespace velmora {

// True when the arguments ask for a command-line front end rather than the window. Arguments the
// window does not take count too, so that they are reported without a display.
bool is_cli_invocation(int argc, char** argv);

// `velmora --version`, `--help`, `call NAME [ARGS] [--follow]`, `bridge`, or the report of a bad
// argument. Returns the exit code.
int run_cli(int argc, char** argv);

// A usage error: the short text and where to read more, on stderr. Returns the exit code, 2.
int usage_error(const std::string& text);

} // namespace velmora
