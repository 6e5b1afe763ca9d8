#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/texts.h"
#include "cli/cli.h"
#include "platform/program_start.h"

// A build without the window: only the command-line front ends.
int main(int argc, char** argv)
{
    velmora::platform::use_binary_standard_streams();
    auto arguments = velmora::platform::program_arguments(argc, argv);
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int count = int(arguments.size());
    if (!velmora::is_cli_invocation(count, pointers.data()))
        return velmora::usage_error(velmora::texts::cli_no_window);
    int code = velmora::run_cli(count, pointers.data());
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
