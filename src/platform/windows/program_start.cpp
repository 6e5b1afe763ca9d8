/*
 * Prepares a console program's input and output: arguments as UTF-8, and standard streams that
 * pass bytes unchanged.
 */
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

} // namespace velmora::platform
