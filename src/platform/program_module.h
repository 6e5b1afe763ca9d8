#pragma once

#include <string>

#include "base/result.h"

namespace velmora::platform {

// Loads the module `base_name` (the system's suffix added) from the executable's own folder and
// runs its `int entry(int, char**)`. The window lives in such a module so that the command-line
// front ends never map the toolkit and the web engine: tens of megabytes of libraries and their
// start-up work. The error text when the module or its entry cannot be loaded.
Result<int> run_program_module(const std::string& base_name, const char* entry, int argc, char** argv);

} // namespace velmora::platform
