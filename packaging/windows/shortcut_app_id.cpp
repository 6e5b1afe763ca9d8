// Run by the installer on the Start-menu shortcut it made: gives the link the program's
// AppUserModelID (System.AppUserModel.ID), which NSIS has no instruction for, so that the taskbar
// and the notifications know the program by it.
//   shortcut_app_id.exe LINK APP_ID        exit 0 when the link was saved with it

#include <cstring>
#include <windows.h>

#include <objbase.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

// PKEY_AppUserModel_ID, spelt out so that no GUID library is needed.
constexpr PROPERTYKEY app_user_model_id
    = {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

int set_app_id(const wchar_t* link_path, const wchar_t* app_id)
{
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    IPropertyStore* store = nullptr;
    int code = 1;
    if (SUCCEEDED(CoCreateInstance(
            CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, reinterpret_cast<void**>(&link)))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))
        && SUCCEEDED(file->Load(link_path, STGM_READWRITE))
        && SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store)))) {
        size_t bytes = (wcslen(app_id) + 1) * sizeof(wchar_t);
        PROPVARIANT value;
        PropVariantInit(&value);
        value.vt = VT_LPWSTR;
        value.pwszVal = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (value.pwszVal) {
            std::memcpy(value.pwszVal, app_id, bytes);
            if (SUCCEEDED(store->SetValue(app_user_model_id, value)) && SUCCEEDED(store->Commit())
                && SUCCEEDED(file->Save(link_path, TRUE)))
                code = 0;
        }
        PropVariantClear(&value);
    }
    if (store)
        store->Release();
    if (file)
        file->Release();
    if (link)
        link->Release();
    return code;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int code = set_app_id(argv[1], argv[2]);
    CoUninitialize();
    return code;
}
