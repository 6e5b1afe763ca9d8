#include <condition_variable>
#include <gtest/gtest.h>
#include <set>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "helpers/temp_home.h"
#include "support/task_threads.h"

using namespace velmora;

namespace {

TEST(CommandTable, HoldsTheTwentyOneCommandsOnce)
{
    std::set<std::string> names;
    for (auto& spec : command_table())
        names.insert(spec.name);
    // Both counts are needed: with one name entered twice the table could still hold 21 rows, but
    // the set would hold only 20.
    EXPECT_EQ(command_table().size(), 21u);
    EXPECT_EQ(names.size(), 21u);
    EXPECT_NE(find_command("fetch_catalog"), nullptr);
    // Lookup is case-sensitive, and a name it does not know gives a null pointer.
    EXPECT_EQ(find_command("Fetch_catalog"), nullptr);
}

TEST(CommandTable, BridgeErrorsComeBeforeTheCommand)
{
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    } cases[] = {
        {"nope", "{}", "Command nope not found"},
        {"fetch_catalog", "{}", "command fetch_catalog missing required key force"},
        {"fetch_catalog", R"({"force":1})",
            "invalid args `force` for command `fetch_catalog`: invalid type: integer `1`, expected a boolean"},
        {"fetch_catalog", R"({"force":null})",
            "invalid args `force` for command `fetch_catalog`: invalid type: null, expected a boolean"},
        {"open_url", R"({"url":["x"]})",
            "invalid args `url` for command `open_url`: invalid type: sequence, expected a string"},
        {"create_shortcuts", R"({"productId":"a","targetDir":"b","startMenu":true,"desktop":false})",
            "command create_shortcuts missing required key taskbar"},
        {"start_download", R"({"productId":"a"})", "command start_download missing required key channel"},
        {"uninstall_app", R"({"removeFiles":true})", "command uninstall_app missing required key productId"},
        {"uninstall_app", R"({"productId":"a","removeFiles":"yes"})",
            "invalid args `removeFiles` for command `uninstall_app`: invalid type: string \"yes\", expected a boolean"},
        {"fix_github_apply", R"({"ip":1.5})",
            "invalid args `ip` for command `fix_github_apply`: invalid type: floating point `1.5`, expected a string"},
    };
    AppState state;
    CommandEnv env{state, {}, {}, {}};
    for (auto& c : cases) {
        auto answer = run_command(c.name, Json::parse(c.args), env);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, c.error);
    }
}

TEST(Dispatcher, AnswersInCompletionOrderFromTheirOwnTasks)
{
    AppState state;
    TaskThreads pool;
    std::mutex lock;
    std::condition_variable answered;
    std::vector<std::string> answers;
    CommandEnv env{state, {}, [&](std::function<void()> task) { pool.spawn(std::move(task)); },
        [&](const std::string&) {
            // Stands in for a dialog the user keeps open until the later command has its answer.
            std::unique_lock guard(lock);
            answered.wait_for(guard, std::chrono::seconds(60), [&] { return !answers.empty(); });
            return std::optional<std::string>("/chosen");
        }};
    auto record = [&](Answer answer) {
        std::lock_guard guard(lock);
        answers.push_back(answer.ok ? dump_compact(answer.value) : answer.error);
        answered.notify_all();
    };
    dispatch("pick_folder", Json::object(), env, record);
    EXPECT_GE(commands_running(), 1u) << "the dialog's command is at work";
    dispatch("nope", Json::object(), env, record);
    pool.wait_idle();
    EXPECT_EQ(commands_running(), 0u);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "Command nope not found");
    EXPECT_EQ(answers[1], "\"/chosen\"");
}

// The chooser opens where the page proposes; a proposed install folder does not exist yet, so it
// opens at the nearest folder above it that does.
TEST(PickFolder, OpensAtTheNearestExistingFolderOfTheProposedOne)
{
    test::TempHome home;
    std::filesystem::create_directories(home.root() / "Liros");
    AppState state;
    std::vector<std::string> starts;
    CommandEnv env{state, {}, {}, [&](const std::string& start) {
                       starts.push_back(start);
                       return std::optional<std::string>();
                   }};
    auto root = home.root().string();
    struct Case {
        Json args;
        std::string start;
    } cases[] = {
        {Json{{"startDir", root + "/Liros/Motif Studio/bin"}}, root + "/Liros"},
        {Json{{"startDir", root + "/Liros/"}}, root + "/Liros"},
        {Json{{"startDir", root}}, root},
        {Json{{"startDir", "Liros/Motif Studio"}}, ""},
        {Json{{"startDir", nullptr}}, ""},
        {Json::object(), ""},
    };
    for (auto& c : cases) {
        auto answer = run_command("pick_folder", c.args, env);
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, Json(nullptr));
    }
    ASSERT_EQ(starts.size(), std::size(cases));
    // Compared as paths: Windows joins with its own separator.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(std::filesystem::path(starts[i]).lexically_normal(),
            std::filesystem::path(cases[i].start).lexically_normal())
            << dump_compact(cases[i].args);
    // a folder that is not a text opens nothing
    EXPECT_FALSE(run_command("pick_folder", Json{{"startDir", 7}}, env).ok);
    EXPECT_EQ(starts.size(), std::size(cases));
}

} // namespace
