/*
 * Writes uninstall entries into the real registry and reads them back through
 * visit_uninstall_entries. TestEntry creates a key in one view and deletes it when the test ends,
 * and read_view collects the requested values of that view into nested maps. Tests that touch the
 * registry begin with REQUIRE_DISPOSABLE_PREFIX, which has to come before the first change. The
 * path helpers are tested without the registry.
 */
#include "windows/windows_test_support.h"

#include <algorithm>
#include <map>

#include "platform/uninstall_entries.h"

namespace velmora::testing {

using platform::UninstallView;

namespace {

constexpr const wchar_t* uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A registry root and the flag that picks its 64-bit or 32-bit side. Both machine views share root
// and path, so the flag has to go along with each create and delete, or the wrong key is reached.
struct Place {
    HKEY root;
    REGSAM flag;
};

Place place_of(UninstallView view)
{
    switch (view) {
    case UninstallView::current_user:
        return {HKEY_CURRENT_USER, 0};
    case UninstallView::machine_64bit:
        return {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
    case UninstallView::machine_32bit:
        return {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
    }
    // Reached just for a value outside the three enumerators; the root is then null.
    return {};
}

// An uninstall entry the test writes into one view, deleted again at the end.
class TestEntry {
public:
    TestEntry(UninstallView view, std::wstring name)
        : m_place(place_of(view)), m_path(std::wstring(uninstall_key) + L"\\" + name)
    {
        // RegCreateKeyExW also creates missing parent keys and opens a key that already exists, so
        // the uninstall list need not be there beforehand.
        LSTATUS status = RegCreateKeyExW(
            m_place.root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | m_place.flag, nullptr, &m_key, nullptr);
        // If this check throws, the destructor does not run, and there is no open key to close.
        REQUIRE(status == ERROR_SUCCESS);
    }
    ~TestEntry()
    {
        RegCloseKey(m_key);
        // RegDeleteKeyExW refuses a key that has subkeys; an entry holds values alone, so this
        // call is enough.
        RegDeleteKeyExW(m_place.root, m_path.c_str(), m_place.flag, 0);
    }
    TestEntry(const TestEntry&) = delete;
    TestEntry& operator=(const TestEntry&) = delete;

    void set(const std::wstring& name, DWORD type, const std::wstring& data) const
    {
        // The byte count is exactly the string's length, with no terminator added. Callers that
        // want stored zeros put them into `data`, which lets the tests write values with none, one
        // or several.
        set_bytes(name, type, data.data(), DWORD(data.size() * sizeof(wchar_t)));
    }
    void set_bytes(const std::wstring& name, DWORD type, const void* data, DWORD size) const
    {
        REQUIRE(RegSetValueExW(m_key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS);
    }

private:
    Place m_place;
    std::wstring m_path;
    HKEY m_key = nullptr;
};

// Key name → the values the test asks about, for every entry of a view.
std::map<std::string, std::map<std::string, std::string>> read_view(
    UninstallView view, const std::vector<std::string>& names = {"DisplayName"})
{
    std::map<std::string, std::map<std::string, std::string>> out;
    bool opened = platform::visit_uninstall_entries(view, [&](const platform::UninstallEntry& entry) {
        // The key gets its place in the map before any value is read, so an entry counts as listed
        // even when the requested values come back empty.
        auto& values = out[entry.key_name()];
        for (auto& name : names)
            values[name] = entry.string_value(name);
    });
    REQUIRE(opened);
    return out;
}

} // namespace

TEST_CASE("each view lists its own entries: the user's, the machine's 64-bit and 32-bit")
{
    REQUIRE_DISPOSABLE_PREFIX();
    TestEntry user(UninstallView::current_user, L"VelmoraTest.User");
    TestEntry machine64(UninstallView::machine_64bit, L"VelmoraTest.Machine64");
    TestEntry machine32(UninstallView::machine_32bit, L"VelmoraTest.Machine32");
    user.set(L"DisplayName", REG_SZ, L"Foo Editor (user)");
    machine64.set(L"DisplayName", REG_SZ, L"Foo Editor (64-bit)");
    machine32.set(L"DisplayName", REG_SZ, L"Foo Editor (32-bit)");

    // The comparison covers the order of the views as well as their presence.
    CHECK(std::vector<UninstallView>(std::begin(platform::uninstall_views), std::end(platform::uninstall_views))
        == std::vector<UninstallView>{
            UninstallView::current_user, UninstallView::machine_64bit, UninstallView::machine_32bit});

    auto in_user = read_view(UninstallView::current_user);
    auto in_64 = read_view(UninstallView::machine_64bit);
    auto in_32 = read_view(UninstallView::machine_32bit);
    CHECK(in_user["VelmoraTest.User"]["DisplayName"] == "Foo Editor (user)");
    CHECK(in_64["VelmoraTest.Machine64"]["DisplayName"] == "Foo Editor (64-bit)");
    CHECK(in_32["VelmoraTest.Machine32"]["DisplayName"] == "Foo Editor (32-bit)");
    // Absence is checked with count, because operator[] would insert the missing key.
    CHECK(in_user.count("VelmoraTest.Machine64") == 0);
    CHECK(in_64.count("VelmoraTest.User") == 0);
    CHECK(in_64.count("VelmoraTest.Machine32") == 0);
    CHECK(in_32.count("VelmoraTest.Machine64") == 0);
}

TEST_CASE("string values are read as stored, of the three string types only")
{
    REQUIRE_DISPOSABLE_PREFIX();
    TestEntry entry(UninstallView::machine_64bit, L"VelmoraTest.Values");
    // Nine units: seven visible ones, the written \0 and the literal's own terminator. Both zeros
    // must be gone from the result.
    entry.set(L"DisplayName", REG_SZ, std::wstring(L"Foo 编辑器\0", 9));
    entry.set(L"InstallLocation", REG_EXPAND_SZ, std::wstring(L"%ProgramFiles%\\Foo\0", 19));
    // Fourteen units: "first", a zero, "second" and two zeros. The zero in between becomes a line
    // break, while those at the end are dropped.
    entry.set(L"Comments", REG_MULTI_SZ, std::wstring(L"first\0second\0\0", 14));
    entry.set(L"Padded", REG_SZ, std::wstring(L"x\0\0\0", 4));
    entry.set(L"Empty", REG_SZ, std::wstring());
    entry.set(L"Broken", REG_SZ,
        std::wstring(L"a\xD800"
                     L"b"));
    std::wstring long_text(20000, L'长');
    // 40,000 bytes stored without a terminator, so the reader has to go by the stored size and
    // cope with a long value.
    entry.set(L"Long", REG_SZ, long_text);
    DWORD number = 42;
    entry.set_bytes(L"EstimatedSize", REG_DWORD, &number, sizeof number);
    entry.set_bytes(L"Blob", REG_BINARY, "abc", 3);
    // A length that is not a whole number of units keeps the whole units.
    entry.set_bytes(L"Odd", REG_SZ, L"ok!", 5);

    // The inner map is copied out of the temporary result, so it outlives this statement.
    auto values = read_view(UninstallView::machine_64bit,
        {"DisplayName", "InstallLocation", "Comments", "Padded", "Empty", "Broken", "Long", "EstimatedSize", "Blob",
            "Odd", "Missing", "displayname"})["VelmoraTest.Values"];
    CHECK(values["DisplayName"] == "Foo 编辑器");
    CHECK(values["InstallLocation"] == "%ProgramFiles%\\Foo");
    CHECK(values["Comments"] == "first\nsecond");
    CHECK(values["Padded"] == "x");
    CHECK(values["Empty"] == "");
    CHECK(values["Broken"]
        == "a\xEF\xBF\xBD"
           "b");
    CHECK(values["Long"] == narrow(long_text));
    // Values of other types read as an empty string, the same result as for a missing value.
    CHECK(values["EstimatedSize"] == "");
    CHECK(values["Blob"] == "");
    CHECK(values["Odd"] == "ok");
    CHECK(values["Missing"] == "");
    // Registry value names ignore case, so this finds DisplayName; read_view files it under the
    // spelling it was asked for.
    CHECK(values["displayname"] == "Foo 编辑器");
}

TEST_CASE("key names of full length and in any script are listed whole")
{
    REQUIRE_DISPOSABLE_PREFIX();
    // 255 characters is the registry's limit for a key name; a reader whose buffer has no room for
    // the terminator as well would miss this key.
    std::wstring longest(255, L'k');
    TestEntry longest_entry(UninstallView::current_user, longest);
    TestEntry chinese(UninstallView::current_user, L"{Liros工作室-Foo编辑器}_is1");
    auto names = read_view(UninstallView::current_user);
    CHECK(names.count(narrow(longest)) == 1);
    CHECK(names.count("{Liros工作室-Foo编辑器}_is1") == 1);
}

TEST_CASE("an entry's folder path is used as it stands")
{
    CHECK(platform::entry_path_to_local("C:\\Program Files\\Foo 编辑器") == "C:\\Program Files\\Foo 编辑器");
    CHECK(platform::entry_file_to_local("C:\\Program Files\\Foo 编辑器", "Foo 编辑器.exe")
        == "C:\\Program Files\\Foo 编辑器\\Foo 编辑器.exe");
}

TEST_CASE("a view without an uninstall list is reported as not opened")
{
    REQUIRE_DISPOSABLE_PREFIX();
    // The user's list exists only once something is installed for the user alone.
    RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_key);
    int visited = 0;
    CHECK_FALSE(platform::visit_uninstall_entries(UninstallView::current_user, [&](auto&) { ++visited; }));
    // The false result has to come without a single call of the visitor, so a caller can tell a
    // missing list from an empty one.
    CHECK(visited == 0);
    CHECK(platform::visit_uninstall_entries(UninstallView::machine_64bit, [](auto&) {}));
}

} // namespace velmora::testing
