#include "cli/call_mode.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "cli/headless_env.h"
#include "commands/dispatcher.h"

namespace velmora {

namespace {

constexpr const char* usage = "usage: velmora call NAME [ARGS-JSON-OBJECT] [--follow]\n";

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

// Prints the download's events up to its final one; the exit code says whether it ended "done".
int follow(EventQueue& queue, const std::string& download_id)
{
    for (;;) {
        Json event = queue.pop();
        if (string_member(event, "downloadId") != download_id)
            continue;
        std::cout << dump_compact(event) << std::endl;
        std::string state = string_member(event, "state");
        if (state != "running")
            return state == "done" ? 0 : 1;
    }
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
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--follow")
            follow_events = true;
        else
            positional.push_back(std::move(arg));
    }
    if (positional.empty() || positional.size() > 2) {
        std::cerr << usage;
        return 2;
    }
    Json args = Json::object();
    if (positional.size() == 2) {
        auto parsed = parse_json(positional[1]);
        if (!parsed || !parsed->is_object()) {
            std::cerr << "ARGS must be a JSON object\n" << usage;
            return 2;
        }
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
    int code = follow(session->queue, download_id);
    // The job ends right after its final event (the clean-up of old installers).
    session->runtime.pool.wait_idle();
    return code;
}

} // namespace velmora
