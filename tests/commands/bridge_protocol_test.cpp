#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/bridge_protocol.h"
#include "helpers/bridge_process.h"
#include "helpers/temp_home.h"

namespace velmora::test {
namespace {

struct EnvelopeCase {
    std::string request;
    Json reply;
};

// bridge_envelopes.txt: "> request" lines, each followed by its "< reply" line; the window's
// end-to-end test reads the same file.
std::vector<EnvelopeCase> envelope_cases()
{
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/tests/commands/bridge_envelopes.txt");
    std::vector<EnvelopeCase> cases;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("> ", 0) == 0)
            cases.push_back({line.substr(2), nullptr});
        else if (line.rfind("< ", 0) == 0 && !cases.empty())
            cases.back().reply = parse_json(line.substr(2)).value_or(Json("unreadable reply line"));
    }
    return cases;
}

TEST(BridgeProtocol, DecodesEveryEnvelopeOfTheTable)
{
    auto cases = envelope_cases();
    ASSERT_GE(cases.size(), 19u);
    AppState state;
    CommandEnv env{state, {}, {}, {}};
    for (auto& c : cases) {
        BridgeRequest request = decode_bridge_request(c.request);
        Json reply = request.valid ? encode_bridge_reply(request.id, run_command(request.cmd, request.args, env))
                                   : encode_invalid_request(request.id);
        EXPECT_EQ(dump_compact(reply), dump_compact(c.reply)) << c.request.substr(0, 200);
    }
}

// The same table through a real `velmora bridge`, one request at a time so that each reply is
// paired with its request whatever its id.
TEST(BridgeProtocol, TheJsonLinesBridgeAnswersTheTable)
{
    TempHome home;
    BridgeProcess bridge;
    for (auto& c : envelope_cases()) {
        bridge.send(c.request);
        auto line = bridge.read_line();
        ASSERT_TRUE(line) << "no reply to " << c.request.substr(0, 200);
        EXPECT_EQ(*line, dump_compact(c.reply)) << c.request.substr(0, 200);
    }
    bridge.close_input();
    EXPECT_EQ(bridge.wait(), 0);
}

TEST(BridgeProtocol, EventsKeepTheirNameAndPayload)
{
    EXPECT_EQ(dump_compact(encode_bridge_event("install://ended", Json{{"downloadId", "a-1"}, {"exitCode", 3}})),
        R"({"event":"install://ended","payload":{"downloadId":"a-1","exitCode":3}})");
}

} // namespace
} // namespace velmora::test
