#include "platform/program_start.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include "base/result.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

// The parameters are ignored because a narrow argv is in the ANSI code page and can lose
// characters; the UTF-16 command line is split again instead.
std::vector<std::string> program_arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    VERIFY(wide != nullptr);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

void use_binary_standard_streams()
{
    // Text mode would turn "\n" into "\r\n" on output and take Ctrl-Z as the end of input.
    for (std::FILE* stream : {stdin, stdout, stderr})
        _setmode(_fileno(stream), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

void attach_parent_console()
{
    auto missing = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    bool input = missing(STD_INPUT_HANDLE);
    bool output = missing(STD_OUTPUT_HANDLE);
    bool errors = missing(STD_ERROR_HANDLE);
    // Handles the parent redirected are the contract of `call` and `bridge`: they stay as given.
    if (!(input || output || errors) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (output)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (errors)
        (void)std::freopen("CONOUT$", "w", stderr);
    if (input)
        (void)std::freopen("CONIN$", "r", stdin);
}

} // namespace velmora::platform
