#include "commands/dispatcher.h"

#include <atomic>
#include <exception>
#include <memory>

#include "base/text_fill.h"
#include "base/texts.h"
#include "commands/command_table.h"

namespace velmora {

namespace {

Answer error_answer(std::string text, ErrorCause cause = {}) { return Answer{false, nullptr, std::move(text), cause}; }
Answer internal_answer(std::string what)
{
    return error_answer(fill(texts::internal_error, what), error_of_kind(ErrorKind::internal));
}

Answer decode_and_run(const std::string& name, const Json& args, CommandEnv& env)
{
    const CommandSpec* spec = find_command(name);
    if (!spec)
        return error_answer("Command " + name + " not found");

    const Json empty = Json::object();
    const Json& object = args.is_object() ? args : empty;
    for (auto& arg : spec->args) {
        auto it = object.find(arg.key);
        if (!arg.required && (it == object.end() || it->is_null()))
            continue;
        if (it == object.end())
            return error_answer("command " + name + " missing required key " + arg.key);
        if (auto description = arg.check(*it))
            return error_answer(
                std::string("invalid args `") + arg.key + "` for command `" + name + "`: " + *description);
    }

    auto result = spec->handler(object, env);
    if (!result)
        return error_answer(std::move(result.error().text), result.error().cause);
    return Answer{true, std::move(*result), {}, {}};
}

} // namespace

Answer run_command(const std::string& name, const Json& args, CommandEnv& env)
{
    // An exception here is a fault of ours; it still gets its one answer and leaves the front end
    // running for every other command.
    try {
        return decode_and_run(name, args, env);
    } catch (const std::exception& e) {
        return internal_answer(e.what());
    } catch (...) {
        return internal_answer("unknown exception");
    }
}

namespace {

std::atomic<size_t> commands_in_flight{0};

// Counts one invocation from its dispatch until its answer has been handed over.
struct InFlight {
    InFlight() { commands_in_flight.fetch_add(1); }
    ~InFlight() { commands_in_flight.fetch_sub(1); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

} // namespace

size_t commands_running() { return commands_in_flight.load(); }

void dispatch(const std::string& name, Json args, CommandEnv& env, std::function<void(Answer)> reply)
{
    auto shared_reply = std::make_shared<std::function<void(Answer)>>(std::move(reply));
    auto in_flight = std::make_shared<InFlight>();
    try {
        env.spawn([name, args = std::move(args), &env, shared_reply, in_flight]() mutable {
            (*shared_reply)(run_command(name, args, env));
            in_flight.reset();
        });
    } catch (const std::exception& e) {
        // No thread for the task (the system's limit): the invocation is answered here instead.
        in_flight.reset();
        (*shared_reply)(internal_answer(e.what()));
    } catch (...) {
        in_flight.reset();
        (*shared_reply)(internal_answer("unknown exception"));
    }
}

} // namespace velmora
