#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/texts.h"
#include "browser/browser_front_end.h"
#include "browser/browser_options.h"
#include "cli/cli.h"
#include "platform/program_module.h"

namespace {

// The window comes from its module only now, so the command-line front ends never load the toolkit
// (nor need a display).
int open_window(int argc, char** argv)
{
    auto code = velmora::platform::run_program_module("velmora-window", "velmora_run_window", argc, argv);
    if (!code) {
        std::cerr << velmora::texts::startup_failed << ": " << code.error().text << std::endl;
        return 1;
    }
    return *code;
}

} // namespace

int main(int argc, char** argv)
{
    int code = velmora::asks_for_browser(argc, argv) ? velmora::run_browser_front_end(argc, argv)
        : velmora::is_cli_invocation(argc, argv)     ? velmora::run_cli(argc, argv)
                                                     : open_window(argc, argv);
    std::fflush(nullptr);
    std::_Exit(code); // detached jobs are abandoned, never joined
}
