/*
 * Runs the settings commands against a real settings.json in a temporary home. A test puts a file
 * in place or leaves it out, sends get_settings or set_settings through run_command, then checks
 * the answer, the error text or the bytes on disk; load_settings is called directly where only
 * reading matters. The fixture is built anew for each test, so no settings carry over from one to
 * the next.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "helpers/temp_home.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/json_file.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

class SettingsStore : public ::testing::Test {
protected:
    Answer call(const std::string& name, const Json& args)
    {
        // The environment is made per call, but it refers to the fixture's one state, so
        // successive calls in a test act as one running program.
        CommandEnv env{m_state, {}, {}, {}};
        return run_command(name, args, env);
    }

    fs::path file() const { return m_home.data_folder() / "settings.json"; }
    std::string downloads() const { return m_home.download_folder().string(); }
    // The download folder as a JSON string, quotes and escapes included (a Windows path has
    // backslashes).
    std::string downloads_json() const { return Json(downloads()).dump(); }

    // Goes round the program's own saving, so that a test can place text set_settings would not
    // write.
    void write(const std::string& text) { test::write_file(file(), text); }

    // Declared before m_state, so the temporary home is set up before the state is built and
    // outlives it.
    test::TempHome m_home;
    AppState m_state;
};

TEST_F(SettingsStore, DefaultsWithoutAFileAndNoFileCreated)
{
    auto answer = call("get_settings", Json::object());
    ASSERT_TRUE(answer.ok);
    // Compared as text, which fixes the order of the members as well as their values.
    EXPECT_EQ(dump_compact(answer.value),
        R"({"autoCheck":true,"defaultChannel":"official","downloadDir":)" + downloads_json()
            + R"(,"keepInstallers":2,"maxConnections":8,"speedLimit":null,"theme":"system"})");
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(fs::is_directory(downloads()));
}

TEST_F(SettingsStore, BadFilesReadAsDefaults)
{
    // One bad member spoils the whole document: with maxConnections at 300, above the 255 a u8
    // holds, the valid "dark" beside it is dropped too and the theme reads as "system".
    for (const char* text : {R"({"maxConnections":300,"theme":"dark"})", R"({"theme":5})", "{\"theme\":", "[1,2]",
             R"({"keepInstallers":-1})", R"({"speedLimit":1.5})", R"({"schemaVersion":"one","theme":"dark"})",
             // null is no value of a member that cannot be null
             R"({"theme":"dark","downloadDir":null})", R"({"autoCheck":null,"theme":"dark"})",
             R"({"schemaVersion":null,"theme":"dark"})"}) {
        write(text);
        auto settings = load_settings();
        EXPECT_EQ(settings.theme, "system") << text;
        EXPECT_EQ(settings.max_connections, 8) << text;
    }
}

TEST_F(SettingsStore, MembersDefaultOneByOne)
{
    // Missing members take their defaults, an unknown one is ignored, and null is a proper value
    // for speedLimit, so "dark" survives here.
    write(R"({"theme":"dark","speedLimit":null,"pageOnly":true})");
    auto settings = load_settings();
    EXPECT_EQ(settings.theme, "dark");
    EXPECT_TRUE(settings.auto_check);
    EXPECT_FALSE(settings.speed_limit.has_value());
}

TEST_F(SettingsStore, SaveWritesTheExactDocument)
{
    write(R"({"pageOnly":"dropped at the next save"})");
    auto answer = call("set_settings", Json::parse(R"({"settings":{"theme":"dark"}})"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["theme"], "dark");
    // Byte for byte: two-space indent, no line break at the end, and schemaVersion, which
    // get_settings leaves out of its answer. The unknown pageOnly is gone, and members the call
    // did not name are written with their defaults.
    EXPECT_EQ(*platform::read_text_file(file()),
        "{\n  \"schemaVersion\": 1,\n  \"autoCheck\": true,\n  \"defaultChannel\": \"official\",\n"
        "  \"downloadDir\": "
            + downloads_json()
            + ",\n  \"keepInstallers\": 2,\n  \"maxConnections\": 8,\n  \"speedLimit\": null,\n"
              "  \"theme\": \"dark\"\n}");
}

TEST_F(SettingsStore, ZeroSpeedLimitStaysZero)
{
    // 0 and null are different settings, so a test for "no limit" must ask whether there is a
    // value, not whether it is zero.
    auto answer = call("set_settings", Json::parse(R"({"settings":{"speedLimit":0,"downloadDir":"D:\\装"}})"));
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["speedLimit"], 0);
    EXPECT_EQ(answer.value["downloadDir"], "D:\\装");
    EXPECT_EQ(dump_compact(call("get_settings", Json::object()).value), dump_compact(answer.value));
}

TEST_F(SettingsStore, BadArgumentsChangeNothing)
{
    // Compact on purpose: a save would rewrite it indented and with every member, so unchanged
    // bytes at the end prove that nothing was written.
    write(R"({"theme":"light"})");
    struct Case {
        const char* args;
        const char* error;
    } cases[] = {
        {R"({"settings":{"keepInstallers":-1}})",
            "invalid args `settings` for command `set_settings`: invalid value: integer `-1`, expected u32"},
        {R"({"settings":{"maxConnections":256}})",
            "invalid args `settings` for command `set_settings`: invalid value: integer `256`, expected u8"},
        {R"({"settings":{"autoCheck":"yes"}})",
            "invalid args `settings` for command `set_settings`: invalid type: string \"yes\", expected a boolean"},
        {R"({"settings":{"theme":null}})",
            "invalid args `settings` for command `set_settings`: invalid type: null, expected a string"},
        {R"({"settings":"dark"})",
            "invalid args `settings` for command `set_settings`: invalid type: string \"dark\", expected struct "
            "Settings"},
        {R"({})", "command set_settings missing required key settings"},
    };
    for (auto& c : cases) {
        auto answer = call("set_settings", Json::parse(c.args));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, c.error);
    }
    EXPECT_EQ(*platform::read_text_file(file()), R"({"theme":"light"})");
}

TEST_F(SettingsStore, AFileThatCannotBeReadIsKeptAsideBeforeSetSettingsWritesOverIt)
{
    write(R"({"theme":"dark","maxConnections":300})");
    auto answer = call("set_settings", Json::parse(R"({"settings":{"theme":"light"}})"));
    ASSERT_TRUE(answer.ok) << answer.error;
    auto kept = test::kept_bad_copies(file());
    // One copy, holding the old bytes unchanged. The second save below finds a file that reads, so
    // the set of copies must stay the same.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second, R"({"theme":"dark","maxConnections":300})");
    EXPECT_EQ(load_settings().theme, "light");

    ASSERT_TRUE(call("set_settings", Json::parse(R"({"settings":{"theme":"dark"}})")).ok);
    EXPECT_EQ(test::kept_bad_copies(file()), kept) << "a file that reads is written over as it is";
}

TEST_F(SettingsStore, UnwritableFolderIsReported)
{
    // The data folder's place is taken by a file: the folder cannot be made.
    test::write_file(m_home.data_folder(), "not a folder");
    auto answer = call("set_settings", Json::parse(R"({"settings":{}})"));
    ASSERT_FALSE(answer.ok);
    // Only the start is compared ("creating the folder failed: "), since what follows may differ
    // between systems.
    EXPECT_EQ(answer.error.rfind("创建目录失败：", 0), 0u) << answer.error;
}

} // namespace
