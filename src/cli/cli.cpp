#include "cli/cli.h"

#include <cstring>
#include <iostream>
#include <string>

#include "cli/bridge_mode.h"
#include "cli/call_mode.h"
#include "settings/build_settings.h"

namespace velmora {

bool is_cli_invocation(int argc, char** argv)
{
    if (argc < 2)
        return false;
    std::string_view first = argv[1];
    return first == "call" || first == "bridge" || first == "--version";
}

int run_cli(int argc, char** argv)
{
    std::string_view first = argv[1];
    if (first == "--version") {
        std::cout << "Velmora " << build::version << "\n";
        return 0;
    }
    if (first == "bridge")
        return run_bridge_mode();
    return run_call_mode(argc - 2, argv + 2);
}

} // namespace velmora
