// Reads a .lnk file back through the shell's own link object, as Explorer would: prints its
// target (from the link's item list, which is what the shell opens; Wine gives the text path of a
// link in the ANSI code page), working folder, icon (path, then index after a comma) and
// AppUserModelID (empty when it has none), one per line, in UTF-8.

#include <string>
#include <windows.h>

#include <objbase.h>
#include <propsys.h>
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
    // PKEY_AppUserModel_ID.
    constexpr PROPERTYKEY app_id_key
        = {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
    std::string app_id;
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(app_id_key, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
            app_id = narrow(value.pwszVal);
        PropVariantClear(&value);
        store->Release();
    }
    std::string out = narrow(target) + "\n" + narrow(work) + "\n" + narrow(icon) + "," + std::to_string(index) + "\n"
        + app_id + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
    file->Release();
    link->Release();
    return 0;
}
