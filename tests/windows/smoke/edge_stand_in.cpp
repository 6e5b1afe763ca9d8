// Stands in for Edge where the program looks for it (App Paths): appends each argument it was
// started with, one per line in UTF-8, to the file named by its own path with ".log" added, and
// ends at once, as an Edge that hands the page to an instance already running does.

#include <string>
#include <windows.h>

#include <shellapi.h>

#include "platform/windows/wide_text.h"

int wmain(int, wchar_t**)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 1;
    std::string text;
    for (int i = 1; i < count; ++i)
        text += velmora::platform::narrow(arguments[i]) + "\n";
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring log = std::wstring(self) + L".log";
    HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
