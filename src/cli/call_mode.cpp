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

int follow(EventQueue& queue, const std::string& download_id)
{
    for (;;) {
        Json event = queue.pop();
        if (!event.is_object() || event.value("downloadId", "") != download_id)
            continue;
        std::cout << dump_compact(event) << std::endl;
        std::string state = event.value("state", "");
        if (state != "running")
            return state == "done" ? 0 : 1;
    }
}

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

    EventQueue queue;
    HeadlessRuntime runtime([&](std::string_view name, const Json& payload) {
        if (follow_events && name == "download://progress")
            queue.push(payload);
    });

    Answer answer = run_command(positional[0], args, runtime.env);
    if (!answer.ok) {
        std::cerr << answer.error << std::endl;
        return 1;
    }
    std::cout << dump_compact(answer.value) << std::endl;
    if (follow_events && answer.value.is_object() && answer.value.contains("downloadId")
        && answer.value["downloadId"].is_string())
        return follow(queue, answer.value["downloadId"].get<std::string>());
    return 0;
}

} // namespace velmora
