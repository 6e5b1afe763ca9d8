#include "commands/dispatcher.h"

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

void dispatch(const std::string& name, Json args, CommandEnv& env, std::function<void(Answer)> reply)
{
    auto shared_reply = std::make_shared<std::function<void(Answer)>>(std::move(reply));
    try {
        env.spawn(
            [name, args = std::move(args), &env, shared_reply] { (*shared_reply)(run_command(name, args, env)); });
    } catch (const std::exception& e) {
        // No thread for the task (the system's limit): the invocation is answered here instead.
        (*shared_reply)(internal_answer(e.what()));
    } catch (...) {
        (*shared_reply)(internal_answer("unknown exception"));
    }
}

} // namespace velmora
