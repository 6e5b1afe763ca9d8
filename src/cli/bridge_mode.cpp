#include "cli/bridge_mode.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "base/texts.h"
#include "cli/cli.h"
#include "cli/headless_env.h"
#include "cli/window_options.h"
#include "commands/dispatcher.h"

namespace velmora {

namespace {

std::mutex output_lock;

void write_line(const Json& message)
{
    std::string line = dump_compact(message);
    std::lock_guard guard(output_lock);
    std::cout << line << std::endl;
}

} // namespace

int run_bridge_mode(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << texts::cli_bridge_usage;
            return 0;
        }
    }
    if (argc > 0)
        return usage_error(unknown_argument_text(argv[0]));

    HeadlessRuntime runtime([](std::string_view name, const Json& payload) {
        Json event = Json::object();
        event["event"] = std::string(name);
        event["payload"] = payload;
        write_line(event);
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        auto request = parse_json(line);
        Json id = nullptr;
        if (request && request->is_object() && request->contains("id"))
            id = (*request)["id"];
        if (!request || !request->is_object() || !request->contains("cmd") || !(*request)["cmd"].is_string()) {
            write_line(Json{{"id", id}, {"err", "invalid request"}});
            continue;
        }
        Json args = request->contains("args") ? (*request)["args"] : Json::object();
        dispatch((*request)["cmd"].get<std::string>(), std::move(args), runtime.env, [id](Answer answer) {
            Json reply = Json::object();
            reply["id"] = id;
            if (answer.ok)
                reply["ok"] = std::move(answer.value);
            else
                reply["err"] = std::move(answer.error);
            write_line(reply);
        });
    }
    // End of input is the window closing: the process ends here, abandoning running work, before
    // the runtime those jobs still use could be torn down.
    std::cout.flush();
    std::_Exit(0);
}

} // namespace velmora
