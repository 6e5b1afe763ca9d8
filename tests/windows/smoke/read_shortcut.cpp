// Reads a .lnk file back through the shell's own link object, as Explorer would: prints its
// target (from the link's item list, which is what the shell opens; Wine gives the text path of a
// link in the ANSI code page), working folder and icon (path, then index after a comma), one per
// line, in UTF-8.

#include <string>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/wide_text.h"

using velmora::platform::narrow;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    if (FAILED(CoCreateInstance(
            CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link)))
        || FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        || FAILED(file->Load(argv[1], STGM_READ)))
        return 1;
    wchar_t target[MAX_PATH] = {}, work[MAX_PATH] = {}, icon[MAX_PATH] = {};
    int index = 0;
    PIDLIST_ABSOLUTE items = nullptr;
    if (FAILED(link->GetIDList(&items)) || !items || !SHGetPathFromIDListW(items, target))
        link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    CoTaskMemFree(items);
    link->GetWorkingDirectory(work, MAX_PATH);
    link->GetIconLocation(icon, MAX_PATH, &index);
    std::string out = narrow(target) + "\n" + narrow(work) + "\n" + narrow(icon) + "," + std::to_string(index) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
    file->Release();
    link->Release();
    return 0;
}
