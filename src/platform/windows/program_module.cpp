/*
 * Loads a DLL that lies beside the running executable and hands control to one of its exported
 * functions, returning that function's result as its own.
 */
#include "platform/program_module.h"

#include <windows.h>

#include <filesystem>

#include "platform/windows/wide_text.h"

namespace velmora::platform {

Result<int> run_program_module(const std::string& base_name, const char* entry, int argc, char** argv)
{
    std::wstring executable(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, executable.data(), DWORD(executable.size()));
        if (length == 0)
            return fail(windows_error_text(GetLastError()));
        // A truncated path returns the full buffer size, so only a smaller length proves the path
        // is whole; otherwise the buffer doubles, 260 to 520 and so on.
        if (length < executable.size()) {
            executable.resize(length);
            break;
        }
        executable.resize(executable.size() * 2);
    }
    auto file = std::filesystem::path(executable).parent_path() / widen(base_name + ".dll");
    // The module's own dependencies are looked up beside it, never in the current folder.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return fail(windows_error_text(GetLastError()));
    // The cast is unchecked: the export must really have the signature int(int, char**). The
    // module is not unloaded afterwards.
    auto run = reinterpret_cast<int (*)(int, char**)>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
    if (!run)
        return fail(windows_error_text(GetLastError()));
    return run(argc, argv);
}

} // namespace velmora::platform
