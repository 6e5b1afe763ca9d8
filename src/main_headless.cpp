#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/texts.h"
#include "cli/cli.h"

// A build without the window: only the command-line front ends.
int main(int argc, char** argv)
{
    if (!velmora::is_cli_invocation(argc, argv))
        return velmora::usage_error(velmora::texts::cli_no_window);
    int code = velmora::run_cli(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
