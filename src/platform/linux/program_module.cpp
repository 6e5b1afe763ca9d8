#include "platform/program_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace velmora::platform {

Result<int> run_program_module(const std::string& base_name, const char* entry, int argc, char** argv)
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail(error.message());
    auto file = executable.parent_path() / (base_name + ".so");
    // Every symbol bound now: a module that does not fit this executable fails here, not later.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return fail(dlerror());
    auto run = reinterpret_cast<int (*)(int, char**)>(dlsym(module, entry));
    if (!run)
        return fail(dlerror());
    return run(argc, argv);
}

} // namespace velmora::platform
