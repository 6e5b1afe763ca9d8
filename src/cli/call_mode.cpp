#include "cli/call_mode.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/texts.h"
#include "cli/cli.h"
#include "cli/headless_env.h"
#include "cli/help_text.h"
#include "cli/window_options.h"
#include "commands/command_table.h"
#include "commands/dispatcher.h"

namespace velmora {

namespace {

// Progress events collected from the download jobs, until the follower knows which id it wants.
struct EventQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Json> events;

    void push(const Json& payload)
    {
        std::lock_guard guard(lock);
        events.push_back(payload);
        arrived.notify_one();
    }

    Json pop()
    {
        std::unique_lock guard(lock);
        arrived.wait(guard, [&] { return !events.empty(); });
        Json next = std::move(events.front());
        events.pop_front();
        return next;
    }
};

std::string string_member(const Json& object, const char* key)
{
    const Json* value = object.is_object() ? member(object, key) : nullptr;
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Why a download did not end "done": its record says "failed:<reason>", the event only "failed".
std::string end_reason(const std::string& event_state, const std::string& download_id, CommandEnv& env)
{
    if (event_state == "cancelled")
        return texts::cli_download_cancelled;
    Answer listed = run_command("list_downloads", Json::object(), env);
    if (listed.ok && listed.value.is_array()) {
        for (auto& task : listed.value) {
            std::string state = string_member(task, "state");
            if (string_member(task, "downloadId") == download_id && state.starts_with("failed:") && state.size() > 7)
                return state.substr(7);
        }
    }
    return texts::cli_download_failed;
}

// Prints the download's events up to its final one; the exit code says whether it ended "done".
int follow(EventQueue& queue, const std::string& download_id, CommandEnv& env)
{
    for (;;) {
        Json event = queue.pop();
        if (string_member(event, "downloadId") != download_id)
            continue;
        std::cout << dump_compact(event) << std::endl;
        std::string state = string_member(event, "state");
        if (state == "running")
            continue;
        if (state == "done")
            return 0;
        std::cerr << end_reason(state, download_id, env) << std::endl;
        return 1;
    }
}

int call_usage_error(const std::string& text)
{
    std::cerr << text << "\n" << texts::cli_usage_title << "velmora call NAME [ARGS] [--follow]" << std::endl;
    std::cerr << texts::cli_see_help << std::endl;
    return 2;
}

// Lives until the process ends: a download job may still be running when the call returns (it is
// abandoned by the process exit, never joined), and it must not outlive the state it works on.
struct CallSession {
    EventQueue queue;
    HeadlessRuntime runtime;

    explicit CallSession(bool follow_events)
        : runtime([this, follow_events](std::string_view name, const Json& payload) {
              if (follow_events && name == "download://progress")
                  queue.push(payload);
          })
    {
    }
};

} // namespace

int run_call_mode(int argc, char** argv)
{
    std::vector<std::string> positional;
    bool follow_events = false;
    bool help = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--follow")
            follow_events = true;
        else if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg.starts_with("-"))
            return call_usage_error(unknown_argument_text(arg));
        else
            positional.push_back(std::move(arg));
    }
    if (help) {
        if (positional.empty()) {
            std::cout << program_help();
            return 0;
        }
        const CommandSpec* command = find_command(positional[0]);
        if (!command)
            return usage_error(texts::cli_no_such_command + positional[0]);
        std::cout << command_help(*command);
        return 0;
    }
    if (positional.empty())
        return call_usage_error(texts::cli_missing_name);
    if (positional.size() > 2)
        return call_usage_error(unknown_argument_text(positional[2]));
    Json args = Json::object();
    if (positional.size() == 2) {
        auto parsed = parse_json(positional[1]);
        if (!parsed || !parsed->is_object())
            return call_usage_error(texts::cli_args_not_object);
        args = std::move(*parsed);
    }

    auto* session = new CallSession(follow_events);
    Answer answer = run_command(positional[0], args, session->runtime.env);
    if (!answer.ok) {
        std::cerr << answer.error << std::endl;
        return 1;
    }
    std::cout << dump_compact(answer.value) << std::endl;
    std::string download_id = string_member(answer.value, "downloadId");
    if (!follow_events || download_id.empty())
        return 0;
    int code = follow(session->queue, download_id, session->runtime.env);
    // The job still runs after its final event (it prunes old installers): joined before exit.
    session->runtime.pool.wait_idle();
    return code;
}

} // namespace velmora
