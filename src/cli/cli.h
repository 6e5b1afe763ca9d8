#pragma once

namespace velmora {

// True when the arguments ask for a command-line front end rather than the window.
bool is_cli_invocation(int argc, char** argv);

// `velmora --version`, `velmora call NAME [ARGS] [--follow]`, `velmora bridge`. Returns the exit code.
int run_cli(int argc, char** argv);

} // namespace velmora
