#include "commands/bridge_protocol.h"

#include "support/error_members.h"

namespace velmora {

BridgeRequest decode_bridge_request(std::string_view text)
{
    BridgeRequest request;
    auto envelope = parse_json(text);
    if (!envelope || !envelope->is_object())
        return request;
    if (const Json* id = member(*envelope, "id"))
        request.id = *id;
    const Json* cmd = member(*envelope, "cmd");
    if (!cmd || !cmd->is_string())
        return request;
    request.cmd = cmd->get<std::string>();
    if (const Json* args = member(*envelope, "args"))
        request.args = *args;
    request.valid = true;
    return request;
}

Json encode_bridge_reply(const Json& id, Answer answer)
{
    Json reply = Json::object();
    reply["id"] = id;
    if (answer.ok)
        reply["ok"] = std::move(answer.value);
    else {
        reply["err"] = std::move(answer.error);
        add_error_members(reply, answer.cause);
    }
    return reply;
}

Json encode_invalid_request(const Json& id)
{
    Json reply = Json::object();
    reply["id"] = id;
    reply["err"] = invalid_request_text;
    return reply;
}

Json encode_bridge_event(std::string_view name, const Json& payload)
{
    Json event = Json::object();
    event["event"] = std::string(name);
    event["payload"] = payload;
    return event;
}

} // namespace velmora
