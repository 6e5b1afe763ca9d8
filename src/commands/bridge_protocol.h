#pragma once

#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "support/json.h"

namespace velmora {

// The page's wire protocol, one decoder and one encoder for every front end that speaks it (the
// JSON-lines bridge, the window's message channel).

// The answer to a request that is not an object with a string `cmd`, or not JSON within
// max_json_depth.
inline constexpr const char* invalid_request_text = "invalid request";

struct BridgeRequest {
    // Echoed in the reply as sent; null when absent or when the envelope could not be read.
    Json id = nullptr;
    bool valid = false;
    std::string cmd;
    // The argument object: absent and null read as {}; any other value goes to the dispatcher as
    // sent, which reads a non-object as {} (a command without arguments ignores it).
    Json args = Json::object();
};

// Decodes one envelope `{"id":…,"cmd":"NAME","args":{…}}` from its JSON text.
BridgeRequest decode_bridge_request(std::string_view text);

// `{"id":ID,"ok":VALUE}` or `{"id":ID,"err":"TEXT"}`, the error's kind beside its text ("errorKind"…).
Json encode_bridge_reply(const Json& id, Answer answer);

// `{"id":ID,"err":"invalid request"}`.
Json encode_invalid_request(const Json& id);

// `{"event":NAME,"payload":…}`, for any event name.
Json encode_bridge_event(std::string_view name, const Json& payload);

} // namespace velmora
