#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "commands/dispatcher.h"
#include "downloader/download_registry.h"
#include "helpers/temp_home.h"

namespace velmora {
namespace {

const std::string no_thread = std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();

void no_thread_to_spawn(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// An exception is a fault, never an answer of its own: the command it escaped from answers with
// "内部错误：" and the exception's text, once, and the front end goes on.
TEST(Dispatcher, AnEscapingExceptionIsTheCommandsAnswer)
{
    test::TempHome home;
    AppState state;
    CommandEnv broken_chooser{
        state, {}, {}, [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("boom"); }};
    auto picked = run_command("pick_folder", Json::object(), broken_chooser);
    EXPECT_FALSE(picked.ok);
    EXPECT_EQ(picked.error, "内部错误：boom");

    // No thread for the invocation itself: it is answered on the spot.
    CommandEnv no_threads{state, {}, no_thread_to_spawn, {}};
    std::vector<Answer> answers;
    dispatch("get_settings", Json::object(), no_threads, [&](Answer a) { answers.push_back(std::move(a)); });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].error, "内部错误：" + no_thread);

    // No thread for a download job: its task ends as failed, so that a later start is not joined
    // to a task nobody runs.
    std::vector<Json> events;
    CommandEnv no_job{
        state, [&](std::string_view, const Json& payload) { events.push_back(payload); }, no_thread_to_spawn, {}};
    auto started = run_command("start_custom_download", Json{{"url", "http://127.0.0.1:9/a.zip"}}, no_job);
    ASSERT_TRUE(started.ok) << started.error;
    auto task = find_task(state.downloads, started.value["downloadId"].get<std::string>());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->state, TaskState::failed);
    EXPECT_EQ(task->failure.text, "内部错误：" + no_thread);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["state"], "failed");
}

} // namespace
} // namespace velmora
