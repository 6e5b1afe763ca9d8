#include "commands/dispatcher.h"

#include "commands/command_table.h"

namespace velmora {

namespace {

Answer error_answer(std::string text) { return Answer{false, nullptr, std::move(text)}; }

} // namespace

Answer run_command(const std::string& name, const Json& args, CommandEnv& env)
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
        return error_answer(std::move(result.error().text));
    return Answer{true, std::move(*result), {}};
}

void dispatch(const std::string& name, Json args, CommandEnv& env, std::function<void(Answer)> reply)
{
    env.spawn([name, args = std::move(args), &env, reply = std::move(reply)] { reply(run_command(name, args, env)); });
}

} // namespace velmora
