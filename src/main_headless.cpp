#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/cli.h"

// A build without the window: only the command-line front ends.
int main(int argc, char** argv)
{
    if (!velmora::is_cli_invocation(argc, argv)) {
        std::cerr << "this build of velmora has no window; use `velmora call` or `velmora bridge`\n";
        return 2;
    }
    int code = velmora::run_cli(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
