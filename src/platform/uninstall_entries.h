#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::platform {

// The three places the system keeps the uninstall entries of installed programs, in the order
// they are searched: the user's own, then the machine's 64-bit and 32-bit views.
enum class UninstallView { current_user, machine_64bit, machine_32bit };

inline constexpr UninstallView uninstall_views[]
    = {UninstallView::current_user, UninstallView::machine_64bit, UninstallView::machine_32bit};

// One subkey of a view's uninstall list.
class UninstallEntry {
public:
    virtual ~UninstallEntry() = default;

    virtual std::string key_name() const = 0;

    // A string value as UTF-8: REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (items separated
    // by line feeds), trailing NULs removed, invalid UTF-16 replaced. Empty when the value is
    // missing, unreadable or not a string. Names compare without regard to ASCII case.
    virtual std::string string_value(std::string_view name) const = 0;
};

// One look at the uninstall entries, for visiting several views. Where the system keeps them in
// files, each file is read once, when a view first needs it, and kept until this object ends.
class UninstallEntries {
public:
    UninstallEntries();
    ~UninstallEntries();
    UninstallEntries(const UninstallEntries&) = delete;
    UninstallEntries& operator=(const UninstallEntries&) = delete;

    // Calls `visit` for each subkey of the view in the system's order. False when the view cannot
    // be opened; nothing is visited then.
    bool visit(UninstallView view, const std::function<void(const UninstallEntry&)>& visitor);

    struct Store;

private:
    std::unique_ptr<Store> m_store;
};

// A look of its own at one view.
inline bool visit_uninstall_entries(UninstallView view, const std::function<void(const UninstallEntry&)>& visit)
{
    return UninstallEntries().visit(view, visit);
}

// A folder path as an uninstall entry states it, as a path this program can open. Here a Windows
// drive path ("C:\Program Files\Foo") becomes the folder it stands for in the Wine prefix; any
// other text is returned unchanged.
std::string entry_path_to_local(const std::string& entry_path);

// The file `file_name` of the folder an entry states, found as the system finds it: here a drive
// path's components, the file's included, whatever their letter case, as Wine does.
std::string entry_file_to_local(const std::string& entry_folder, const std::string& file_name);

} // namespace velmora::platform
