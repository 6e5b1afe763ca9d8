/*
 * Saves shortcuts for Windows and native programs in a temporary home and compares the resulting
 * desktop entries with the expected text. The entries are also run through desktop-file-validate,
 * so that tool must be installed. Each request turns the menu, desktop and taskbar shortcuts on or
 * off separately, and the outcome reports each separately, so one can fail while the call
 * succeeds.
 */
#include <gtest/gtest.h>

#include "helpers/child_process.h"
#include "helpers/temp_home.h"
#include "platform/shortcuts.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace velmora::test;

// desktop-file-validate's verdict: empty when the file is valid.
std::string validate(const fs::path& file)
{
    auto run = run_program({"desktop-file-validate", file.string()});
    if (run.exit_code == 0)
        return "";
    auto out = run.out + run.err;
    // A failure without any output still gives a text, as an empty result would read as valid.
    return out.empty() ? "exit status " + std::to_string(run.exit_code) : out;
}

TEST(Shortcuts, MenuAndDesktopEntriesForAWindowsProgram)
{
    TempHome home;
    home.stand_in("gio");
    auto desktop = home.root() / "桌面";
    // The desktop folder is taken from this file, with $HOME expanded, and not assumed to be
    // ~/Desktop.
    write_file(home.root() / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    // The folder name holds characters that are special in an Exec line: quotes, a dollar sign, a
    // percent sign and spaces.
    auto exe = home.root() / "apps" / "Foo's \"Editor\" $x 100%" / "Foo Editor.exe";
    write_file(exe, "MZ");

    platform::ShortcutRequest request{" Foo Editor", "Foo Editor", exe, exe.parent_path(), true, true, false};
    auto outcome = platform::save_shortcuts(request);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->start_menu);
    EXPECT_TRUE(outcome->desktop);
    EXPECT_FALSE(outcome->taskbar);
    EXPECT_EQ(outcome->diagnostics, "");

    auto menu_entry = home.root() / ".local" / "share" / "applications" / "Liros工作室" / "Foo Editor.desktop";
    auto desktop_entry = desktop / "Foo Editor.desktop";
    ASSERT_TRUE(fs::is_regular_file(menu_entry));
    ASSERT_TRUE(fs::is_regular_file(desktop_entry));
    auto folder = exe.parent_path().string();
    // Escaping happens in two layers. Quoting for Exec puts a backslash before " and $, then the
    // rule for string values doubles that backslash, so the file holds two before each. The
    // percent sign is doubled, and the apostrophe needs nothing inside double quotes.
    auto quoted_folder = home.root().string() + "/apps/Foo's \\\\\"Editor\\\\\" \\\\$x 100%%";
    // The leading space of the name is written as \s, since a plain one after the equals sign
    // would be lost. Path takes the folder without the Exec quoting.
    EXPECT_EQ(read_file(menu_entry),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=\\sFoo Editor\n"
        "Exec=env WINEPREFIX="
            + home.wine_prefix().string() + " wine \"" + quoted_folder
            + "/Foo Editor.exe\"\n"
              "Path="
            + folder
            + "\n"
              "Icon=application-x-executable\n"
              "Terminal=false\n");
    EXPECT_EQ(read_file(desktop_entry), read_file(menu_entry));
    EXPECT_EQ(validate(menu_entry), "");
    EXPECT_EQ(validate(desktop_entry), "");

    EXPECT_EQ(fs::status(desktop_entry).permissions() & fs::perms::all, fs::perms(0755));
    // Only the desktop entry is marked as trusted; the menu entry causes no start of gio.
    EXPECT_EQ(home.started(1), "gio <set> <" + desktop_entry.string() + "> <metadata::trusted> <true>\n");
}

TEST(Shortcuts, NativeProgramWithItsIconAndNoPinning)
{
    TempHome home;
    ScopedEnv no_prefix("WINEPREFIX", std::nullopt);
    auto exe = home.root() / "apps" / "fooedit";
    write_file(exe, "#!/bin/sh\n");
    write_file(home.root() / "apps" / "fooedit.png", "png");

    // Menu off, desktop and taskbar on. Pinning is not done, which shows as a false flag and a
    // diagnostic while the call still succeeds.
    platform::ShortcutRequest request{"Foo Editor", "Foo Editor", exe, exe.parent_path(), false, true, true};
    auto outcome = platform::save_shortcuts(request);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->start_menu);
    EXPECT_TRUE(outcome->desktop);
    EXPECT_FALSE(outcome->taskbar);
    EXPECT_NE(outcome->diagnostics, "");
    EXPECT_FALSE(fs::exists(home.root() / ".local" / "share" / "applications"));

    // Without a user-dirs file the desktop folder is ~/Desktop.
    auto entry = read_file(home.root() / "Desktop" / "Foo Editor.desktop").value_or("");
    // The line breaks on both sides make this match the whole line: a native program is run
    // directly, with no env or wine in front.
    EXPECT_NE(entry.find("\nExec=" + exe.string() + "\n"), std::string::npos) << entry;
    // The icon is the .png beside the program with the same base name.
    EXPECT_NE(entry.find("\nIcon=" + (home.root() / "apps" / "fooedit.png").string() + "\n"), std::string::npos);
    EXPECT_EQ(validate(home.root() / "Desktop" / "Foo Editor.desktop"), "");
}

TEST(Shortcuts, AFolderThatCannotBeMadeFailsOnlyThatShortcut)
{
    TempHome home;
    // A regular file stands where the menu folder has to be, so no folder can be made below it.
    // The desktop shortcut must still be saved.
    write_file(home.root() / ".local" / "share" / "applications", "a file in the way");
    auto exe = home.root() / "apps" / "a.exe";
    write_file(exe, "MZ");
    auto outcome = platform::save_shortcuts({"A", "A", exe, exe.parent_path(), true, true, false});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->start_menu);
    EXPECT_TRUE(outcome->desktop);
}

} // namespace
} // namespace velmora
