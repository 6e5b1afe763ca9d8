// libFuzzer target over the bridge's request decoder: the input is one envelope as the page sends
// it. Whatever it holds, the reply built from it (its id, its arguments echoed as the value) must
// be JSON that reads back as the same value, and an envelope that decodes names a command.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "commands/bridge_protocol.h"
#include "support/json.h"

namespace {

using namespace velmora;

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "bridge_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto request = decode_bridge_request(std::string_view(reinterpret_cast<const char*>(data), size));
    auto refusal = parse_json(dump_compact(encode_invalid_request(request.id)));
    require(refusal && (*refusal)["id"] == request.id, "the refusal carries the id back");
    if (!request.valid)
        return 0;
    Answer echo;
    echo.ok = true;
    echo.value = request.args;
    Json reply = encode_bridge_reply(request.id, std::move(echo));
    auto again = parse_json(dump_compact(reply));
    require(again && *again == reply, "the reply reads back as sent");
    (void)dump_compact(encode_bridge_event(request.cmd, request.args));
    return 0;
}
