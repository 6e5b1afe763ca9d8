#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/texts.h"
#include "browser/browser_front_end.h"
#include "browser/browser_options.h"
#include "cli/cli.h"
#include "platform/program_start.h"

// A build without the window: the command-line front ends and the browser front end, which on
// Windows is what the program opens when started without arguments.
int main(int argc, char** argv)
{
    velmora::platform::attach_parent_console();
    velmora::platform::use_binary_standard_streams();
    auto arguments = velmora::platform::program_arguments(argc, argv);
    std::vector<char*> pointers;
    for (auto& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int count = int(arguments.size());
#if VELMORA_NO_ARGUMENTS_OPENS_BROWSER
    bool browser = count < 2 || velmora::asks_for_browser(count, pointers.data());
#else
    bool browser = velmora::asks_for_browser(count, pointers.data());
#endif
    int code = 0;
    if (browser)
        code = velmora::run_browser_front_end(count, pointers.data());
    else if (velmora::is_cli_invocation(count, pointers.data()))
        code = velmora::run_cli(count, pointers.data());
    else
        return velmora::usage_error(velmora::texts::cli_no_window);
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
