#include "platform/uninstall_entries.h"

#include <optional>
#include <windows.h>

#include "base/result.h"
#include "platform/windows/wide_text.h"

namespace velmora::platform {

namespace {

constexpr const wchar_t* uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Key names are at most 255 units on Windows; the larger buffer costs nothing and takes what
// another system might have written.
constexpr DWORD max_key_name = 2048;

class OwnedKey {
public:
    OwnedKey() = default;
    ~OwnedKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    HKEY get() const { return m_key; }
    HKEY* out() { return &m_key; }

private:
    HKEY m_key = nullptr;
};

struct ViewPlace {
    HKEY root;
    REGSAM view_flag;
};

ViewPlace place_of(UninstallView view)
{
    switch (view) {
    case UninstallView::current_user:
        return {HKEY_CURRENT_USER, 0};
    case UninstallView::machine_64bit:
        return {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
    case UninstallView::machine_32bit:
        return {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
    }
    VERIFY(false);
}

// The value's data as UTF-16 units, when it is one of the three string types.
std::optional<std::wstring> string_data(HKEY key, const std::wstring& name)
{
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    // The value can change between the two calls; try again with the size it has then.
    for (int attempt = 0; attempt < 4 && status == ERROR_SUCCESS; ++attempt) {
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
            return std::nullopt;
        std::wstring data((size + 1) / sizeof(wchar_t), L'\0');
        DWORD got = DWORD(data.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
        if (status == ERROR_SUCCESS) {
            if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)
                return std::nullopt;
            // An odd trailing byte is not a whole unit.
            data.resize(got / sizeof(wchar_t));
            while (!data.empty() && data.back() == L'\0')
                data.pop_back();
            if (type == REG_MULTI_SZ) {
                for (auto& unit : data)
                    if (unit == L'\0')
                        unit = L'\n';
            }
            return data;
        }
        if (status == ERROR_MORE_DATA) {
            size = got;
            status = ERROR_SUCCESS;
        }
    }
    return std::nullopt;
}

class RegistryEntry final : public UninstallEntry {
public:
    RegistryEntry(HKEY key, std::wstring name) : m_key(key), m_name(std::move(name)) { }

    std::string key_name() const override { return narrow(m_name); }

    // REG_EXPAND_SZ stays as stored: the entry's own text, with its %variables% unexpanded.
    std::string string_value(std::string_view name) const override
    {
        auto data = string_data(m_key, widen(name));
        return data ? narrow(*data) : std::string();
    }

private:
    HKEY m_key;
    std::wstring m_name;
};

} // namespace

// The registry is asked anew on every visit: there is nothing to keep.
struct UninstallEntries::Store { };

UninstallEntries::UninstallEntries() : m_store(std::make_unique<Store>()) { }
UninstallEntries::~UninstallEntries() = default;

bool UninstallEntries::visit(UninstallView view, const std::function<void(const UninstallEntry&)>& visitor)
{
    auto place = place_of(view);
    REGSAM access = KEY_READ | place.view_flag;
    OwnedKey list;
    if (RegOpenKeyExW(place.root, uninstall_key, 0, access, list.out()) != ERROR_SUCCESS)
        return false;
    std::wstring name(max_key_name + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = DWORD(name.size());
        LSTATUS status = RegEnumKeyExW(list.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // The list itself gone ends the view like its end does; any other error costs one index.
        if (status == ERROR_NO_MORE_ITEMS || status == ERROR_KEY_DELETED || status == ERROR_INVALID_HANDLE)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        std::wstring subkey_name(name.data(), length);
        OwnedKey subkey;
        if (RegOpenKeyExW(list.get(), subkey_name.c_str(), 0, access, subkey.out()) != ERROR_SUCCESS)
            continue;
        visitor(RegistryEntry(subkey.get(), std::move(subkey_name)));
    }
    return true;
}

// The entry's path is already one of this system, whose names ignore letter case.
std::string entry_path_to_local(const std::string& entry_path) { return entry_path; }

std::string entry_file_to_local(const std::string& entry_folder, const std::string& file_name)
{
    return path_text(std::filesystem::path(widen(entry_folder)) / widen(file_name));
}

} // namespace velmora::platform
