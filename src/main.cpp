#include <cstdio>
#include <cstdlib>

#include "cli/cli.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    // The command-line front ends never touch the toolkit: no display is needed for them.
    int code = velmora::is_cli_invocation(argc, argv) ? velmora::run_cli(argc, argv)
                                                      : velmora::shell::run_window(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
