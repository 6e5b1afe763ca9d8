#include "platform/program_start.h"

namespace velmora::platform {

std::vector<std::string> program_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void use_binary_standard_streams() { }

void attach_parent_console() { }

} // namespace velmora::platform
