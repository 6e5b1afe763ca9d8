/*
 * Checks how uninstall entries are read from the registry text files of a Wine prefix: system.reg
 * for the machine views, user.reg for the user's. The reading tests write such a file into a
 * temporary home's prefix before they visit a view, mostly through read(), which copies the wanted
 * values out for comparison afterwards. Two tests stand apart: one maps drive paths to folders
 * under drive_c, the other holds a UninstallEntries object across two visits to show how long file
 * contents are kept.
 */
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "helpers/temp_home.h"
#include "platform/uninstall_entries.h"

namespace velmora {
namespace {

using platform::UninstallView;
using namespace velmora::test;

struct Seen {
    std::string key;
    std::map<std::string, std::string> values;
};

// Makes a fresh look at the files on each call. The result is empty both for a view without
// entries and for one that could not be opened; only `opened`, which may be null, tells the two
// apart.
std::vector<Seen> read(UninstallView view, bool* opened = nullptr,
    std::vector<std::string> names = {"DisplayName", "DisplayVersion", "InstallLocation", "UninstallString"})
{
    std::vector<Seen> out;
    bool ok = platform::visit_uninstall_entries(view, [&](const platform::UninstallEntry& entry) {
        Seen seen{entry.key_name(), {}};
        // Every name asked for gets an element, empty if the entry has no such string. Looking up
        // a name outside `names` with operator[] also gives "", so an expected "" says something
        // only about names listed here.
        for (auto& name : names)
            seen.values[name] = entry.string_value(name);
        out.push_back(seen);
    });
    if (opened)
        *opened = ok;
    return out;
}

// A raw string, so the backslashes are the file's own: key separators are doubled and \x5de5 is
// one UTF-16 unit. The Uninstall key itself, Nested one level too deep and Elsewhere under Classes
// must not come back as entries. The hex(1) bytes run on over a line break: 31,00 2e,00 30,00
// 00,00 are little-endian units for "1.0" and a terminator.
const char* system_reg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall] 1700000000
#time=1da0000000000000

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1234-ABCD}] 1700000001
#time=1da0000000000000
"DisplayName"="Foo Editor 2"
"displayversion"="1.3.0"
"InstallLocation"=str(2):"C:\\Program Files\\Foo \"Q\"\\"
"UninstallString"="MsiExec.exe /X{1234-ABCD}"
"EstimatedSize"=dword:00001000

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{1234-ABCD}\\Nested] 1700000001
"DisplayName"="not an entry"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Liros\x5de5\x4f5c\x5ba4] 1700000002
"DisplayName"="Liros\x5de5\x4f5c\x5ba4 \x00e9dition"
"DisplayVersion"=hex(1):31,00,2e,00,30,00,\
  00,00
"InstallLocation"=str(7):"line one\0line two\0\0"
"UninstallString"=hex:41,00,42,00

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old32] 1700000003
"DisplayName"="Old Tool"
@="default"

[Software\\Classes\\Uninstall\\Elsewhere] 1700000004
"DisplayName"="elsewhere"
)";

TEST(UninstallEntries, ReadsTheMachineViewsFromTheWinePrefix)
{
    TempHome home;
    write_file(home.wine_prefix() / "system.reg", system_reg);

    bool opened = false;
    auto machine = read(UninstallView::machine_64bit, &opened);
    EXPECT_TRUE(opened);
    ASSERT_EQ(machine.size(), 2u);
    // The indexes rely on entries coming in file order; sorted by name, "Liros…" would come before
    // the brace.
    EXPECT_EQ(machine[0].key, "{1234-ABCD}");
    EXPECT_EQ(machine[0].values["DisplayName"], "Foo Editor 2");
    EXPECT_EQ(machine[0].values["DisplayVersion"], "1.3.0");
    EXPECT_EQ(machine[0].values["InstallLocation"], "C:\\Program Files\\Foo \"Q\"\\");
    EXPECT_EQ(machine[0].values["UninstallString"], "MsiExec.exe /X{1234-ABCD}");
    EXPECT_EQ(machine[1].key, "Liros工作室");
    EXPECT_EQ(machine[1].values["DisplayName"], "Liros工作室 édition");
    EXPECT_EQ(machine[1].values["DisplayVersion"], "1.0");
    EXPECT_EQ(machine[1].values["InstallLocation"], "line one\nline two");
    EXPECT_EQ(machine[1].values["UninstallString"], ""); // binary data is not a string

    auto old = read(UninstallView::machine_32bit, &opened, {"DisplayName", "", "Missing"});
    EXPECT_TRUE(opened);
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].values["DisplayName"], "Old Tool");
    // The empty name asks for the key's default value, which the file writes as @.
    EXPECT_EQ(old[0].values[""], "default");
    EXPECT_EQ(old[0].values["Missing"], "");

    // No user.reg: the user's view cannot be opened.
    EXPECT_TRUE(read(UninstallView::current_user, &opened).empty());
    EXPECT_FALSE(opened);
}

TEST(UninstallEntries, UserViewComesFromUserRegAndBrokenFilesDoNotOpen)
{
    TempHome home;
    // Both sections name one key in different letter case, so they merge into one entry: the later
    // DisplayName replaces the earlier, and Publisher is added from the second section. The CRLF
    // line ends must not end up in the values.
    write_file(home.wine_prefix() / "user.reg",
        "WINE REGISTRY Version 2\r\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\fooedit] 1\r\n"
        "\"DisplayName\"=\"Foo Editor\"\r\n"
        "\"DisplayName\"=\"Foo Editor (again)\"\r\n"
        "[software\\\\microsoft\\\\windows\\\\currentversion\\\\uninstall\\\\FOOEDIT] 2\r\n"
        "\"Publisher\"=\"Liros\"\r\n");
    auto user = read(UninstallView::current_user, nullptr, {"DisplayName", "Publisher"});
    ASSERT_EQ(user.size(), 1u); // key names compare without case, as the registry's do
    EXPECT_EQ(user[0].values["DisplayName"], "Foo Editor (again)");
    EXPECT_EQ(user[0].values["Publisher"], "Liros");

    write_file(home.wine_prefix() / "system.reg", "not a registry file\n");
    // Starts as true, so that false can only have come from the call.
    bool opened = true;
    read(UninstallView::machine_64bit, &opened);
    EXPECT_FALSE(opened);
}

TEST(UninstallEntries, ThirtyTwoBitPrefixHasOneMachineView)
{
    TempHome home;
    write_file(home.wine_prefix() / "system.reg",
        "WINE REGISTRY Version 2\n#arch=win32\n"
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\A] 1\n\"DisplayName\"=\"A\"\n");
    // A win32 prefix has no Wow6432Node branch, so both machine views must find the same plain
    // Uninstall key.
    EXPECT_EQ(read(UninstallView::machine_64bit).size(), 1u);
    EXPECT_EQ(read(UninstallView::machine_32bit).size(), 1u);
}

TEST(UninstallEntries, DrivePathsFindTheirFoldersWhateverTheLetterCase)
{
    TempHome home;
    auto c = home.wine_prefix() / "drive_c";
    std::filesystem::create_directories(c / "Program Files" / "Liros工作室" / "Foo Editor");
    std::filesystem::create_directories(c / "users" / "Äpfel");
    // Folders are matched without regard to case, beyond ASCII too (ä finds Ä), and the result
    // takes the spelling on disk. Forward slashes work as separators, a trailing backslash is
    // dropped, and a path without a drive letter comes back unchanged.
    struct Case {
        const char* entry;
        std::filesystem::path local;
    } cases[] = {
        {"C:\\Program Files\\Liros工作室\\Foo Editor", c / "Program Files" / "Liros工作室" / "Foo Editor"},
        {"c:\\PROGRAM FILES\\liros工作室\\foo editor\\", c / "Program Files" / "Liros工作室" / "Foo Editor"},
        {"C:/program files/LIROS工作室", c / "Program Files" / "Liros工作室"},
        {"C:\\USERS\\äPFEL", c / "users" / "Äpfel"},
        // What is not there keeps the letters it was given, below what was found.
        {"C:\\program files\\Gone\\Sub", c / "Program Files" / "Gone" / "Sub"},
        {"C:\\", c},
        {"relative\\path", "relative\\path"},
    };
    for (auto& t : cases)
        EXPECT_EQ(platform::entry_path_to_local(t.entry), t.local.string()) << t.entry;
}

// Each value's data as the file writes it, and the text string_value gives for it.
struct ValueCase {
    const char* written;
    const char* text;
};

// The pair d83d, de00 is 0x10000 + (0x3d << 10) + 0x200 = 0x1F600, the same emoji whether escaped
// or given as the bytes 3d,d8,00,de. Octal \101 is 65, "A", while \x without digits is a plain x.
// Closing NULs are cut but inner ones become line breaks, so a\0\0b\0 keeps its empty middle
// string. One bad hex digit empties the whole value, as does a type that holds no text.
const ValueCase value_cases[] = {
    {R"("plain text")", "plain text"},
    {R"("tab\there \"quoted\" back\\slash \q")", "tab\there \"quoted\" back\\slash q"},
    {R"("\x41\x4f60\x597d!")", "A你好!"},
    {R"("\xd83d\xde00")", "😀"},
    {R"("\xd83d!")", "\xEF\xBF\xBD!"}, // a lone surrogate
    {R"("\101\60\x")", "A0x"},
    {"\"h\xC3\xA9llo\"", "h\xC3\xA9llo"}, // UTF-8 as a hand-edited file has it
    {R"(str(2):"%ProgramFiles%\\Foo\0\0")", "%ProgramFiles%\\Foo"},
    {R"(str(7):"one\0two\0\0")", "one\ntwo"},
    {R"(str(7):"a\0\0b\0")", "a\n\nb"},
    {"hex(2):41,00,42,00,00,00", "AB"},
    {"hex(7):61,00,00,00,\\\n  62,00,00,00,00,00", "a\nb"},
    {"hex(1):41,00,42", "A"}, // an odd last byte is not a whole unit
    {"hex(1):3d,d8,00,de", "😀"},
    {"hex(1):4g,00", ""},
    {R"(str(3):"binary")", ""},
    {R"(str(zz):"x")", ""},
    {"dword:00000001", ""},
    {"hex:41,00", ""},
    {R"("never closed)", ""},
};

TEST(UninstallEntries, DecodesEveryStringFormOfAValue)
{
    TempHome home;
    std::string file = "WINE REGISTRY Version 2\r\n"
                       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App] 1\r\n";
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(value_cases); ++i) {
        names.push_back("V" + std::to_string(i));
        file += "\"V" + std::to_string(i) + "\"=" + value_cases[i].written + "\r\n";
    }
    // A name written with escapes is the name it decodes to.
    file += "\"\\x44isplay\\x4e\\x61me\"=\"escaped name\"\r\n";
    // In the file the name is \x44isplay\x4e\x61me: 44 is D, 4e is N, 61 is a. It follows the
    // unclosed string, so it also shows that a broken value ends with its line.
    names.push_back("DisplayName");
    write_file(home.wine_prefix() / "user.reg", file);

    auto entries = read(UninstallView::current_user, nullptr, names);
    ASSERT_EQ(entries.size(), 1u);
    for (size_t i = 0; i < std::size(value_cases); ++i)
        EXPECT_EQ(entries[0].values[names[i]], value_cases[i].text) << value_cases[i].written;
    EXPECT_EQ(entries[0].values["DisplayName"], "escaped name");
}

TEST(UninstallEntries, OneLookReadsEachFileOnce)
{
    TempHome home;
    // Uses one key name in both branches; the value, 64 or 32, shows which branch a visit read,
    // and the key name shows which version of the file.
    auto machine_file = [](const char* name) {
        return std::string("WINE REGISTRY Version 2\n#arch=win64\n"
                           "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\")
            + name
            + "] 1\n\"DisplayName\"=\"64\"\n"
              "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
            + name + "] 1\n\"DisplayName\"=\"32\"\n";
    };
    write_file(home.wine_prefix() / "system.reg", machine_file("before"));

    // Both visits must go through this one object, because it is what keeps the text of system.reg
    // between them.
    platform::UninstallEntries entries;
    std::vector<std::string> keys;
    auto collect = [&](const platform::UninstallEntry& entry) {
        keys.push_back(entry.key_name() + "=" + entry.string_value("DisplayName"));
    };
    EXPECT_TRUE(entries.visit(UninstallView::machine_64bit, collect));
    // Changed between two views of the same look: the second view still sees what the first read.
    write_file(home.wine_prefix() / "system.reg", machine_file("after"));
    EXPECT_TRUE(entries.visit(UninstallView::machine_32bit, collect));
    EXPECT_EQ(keys, (std::vector<std::string>{"before=64", "before=32"}));

    // A new look reads the file again.
    EXPECT_EQ(read(UninstallView::machine_32bit, nullptr, {"DisplayName"})[0].key, "after");
}

} // namespace
} // namespace velmora
