#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "helpers/bridge_process.h"
#include "helpers/child_process.h"
#include "helpers/temp_home.h"
#include "helpers/test_data.h"
#include "helpers/test_server.h"
#include "support/json.h"

namespace velmora::test {
namespace {

std::vector<Json> json_lines(const std::string& out)
{
    std::vector<Json> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(parse_json(out.substr(start, end - start)).value_or(Json("not JSON")));
    return lines;
}

const Json* answer_for(const std::vector<Json>& lines, const Json& id)
{
    for (auto& line : lines) {
        if (line.is_object() && line.contains("id") && line["id"] == id)
            return &line;
    }
    return nullptr;
}

std::string nested(const std::string& open, const std::string& close, size_t depth, const std::string& inner = "1")
{
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

// End of input is the window closing: what was asked before it is still answered, the slow
// answer (a manifest that takes half a second to fail) included.
TEST(Bridge, AnswersEveryRequestReadBeforeTheEndOfInput)
{
    TempHome home;
    TestServer site([](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return text_reply(404, "");
    });
    ScopedEnv site_env("VELMORA_OFFICIAL_SITE", site.url(""));
    auto run = run_velmora({"bridge"},
        "{\"id\":1,\"cmd\":\"fetch_catalog\",\"args\":{\"force\":true}}\n"
        "{\"id\":2,\"cmd\":\"get_settings\"}\n"
        "{\"id\":3,\"cmd\":\"list_downloads\"}\n"
        "{\"id\":4,\"cmd\":\"nope\"}\n"
        "{\"id\":5}\n"
        "{\"id\":6,\"cmd\":\"list_installed\"}"); // the last line has no line break
    EXPECT_EQ(run.exit_code, 0);
    auto lines = json_lines(run.out);
    EXPECT_EQ(lines.size(), 6u) << run.out;
    for (int id = 1; id <= 6; ++id)
        EXPECT_NE(answer_for(lines, id), nullptr) << "no answer for " << id << " in\n" << run.out;
    if (auto* slow = answer_for(lines, 1)) {
        EXPECT_EQ((*slow)["err"].get<std::string>().rfind("官网清单返回 HTTP 404", 0), 0u) << run.out;
    }
    if (auto* unknown = answer_for(lines, 4)) {
        EXPECT_EQ(dump_compact(*unknown), R"({"id":4,"err":"Command nope not found"})");
    }
}

// Parsing stops past 128 levels: a request nested deeper is refused as a whole, and the bridge
// goes on with the next one. Up to the limit the id comes back exactly as sent.
TEST(Bridge, DeepNestingIsAnInvalidRequestNotACrash)
{
    TempHome home;
    std::string at_limit = nested("[", "]", 127, "\"x\"");
    std::string input = "{\"id\":" + nested("[", "]", 100000) + ",\"cmd\":\"get_settings\"}\n"
        + "{\"id\":1,\"cmd\":\"get_settings\",\"args\":" + nested("{\"a\":", "}", 100000) + "}\n"
        + "{\"id\":" + nested("[", "]", 128) + ",\"cmd\":\"get_settings\"}\n" + "{\"id\":" + at_limit
        + ",\"cmd\":\"list_downloads\"}\n" + "{\"id\":\"after\",\"cmd\":\"list_downloads\"}\n";
    auto run = run_velmora({"bridge"}, input);
    EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 2000);
    auto lines = json_lines(run.out);
    ASSERT_EQ(lines.size(), 5u) << run.out.substr(0, 2000);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const Json& l) { return dump_compact(l) == R"({"id":null,"err":"invalid request"})"; }),
        3);
    auto* kept = answer_for(lines, *parse_json(at_limit));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((*kept)["ok"], Json::array());
    ASSERT_NE(answer_for(lines, "after"), nullptr);
}

// A line longer than any request (16 MiB) is refused as it is read, not held, and the next one is
// answered.
TEST(Bridge, AnEndlessLineIsAnInvalidRequest)
{
    TempHome home;
    std::string input = "{\"id\":\"" + std::string(size_t(16) << 20, 'x') + "\",\"cmd\":\"list_downloads\"}\n"
        + "{\"id\":2,\"cmd\":\"list_downloads\"}\n";
    auto run = run_velmora({"bridge"}, input);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "{\"id\":null,\"err\":\"invalid request\"}\n{\"id\":2,\"ok\":[]}\n");
}

// Closing the input while a download runs: the bridge ends there, the download with it, and the
// bytes received stay in the file for a later resume.
TEST(Bridge, EndOfInputStopsRunningDownloadsAndKeepsTheirFiles)
{
    TempHome home;
    std::string content = test_bytes(8 * 1024 * 1024);
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        reply.block = 16 * 1024;
        reply.pause = std::chrono::milliseconds(20);
        return reply;
    });
    BridgeProcess bridge;
    bridge.send(
        dump_compact(Json{{"id", 1}, {"cmd", "start_custom_download"}, {"args", {{"url", server.url("/big.bin")}}}}));
    // Two progress events: the bytes the first one counts have reached the file by the second.
    std::string id;
    std::vector<uint64_t> progress;
    while (progress.size() < 2) {
        auto line = bridge.read_line();
        ASSERT_TRUE(line) << "no progress";
        auto message = parse_json(*line).value_or(Json());
        if (message.contains("ok"))
            id = message["ok"]["downloadId"].get<std::string>();
        else if (message.contains("event") && message["payload"]["downloadId"] == id
            && message["payload"]["downloaded"].get<uint64_t>() > 0)
            progress.push_back(message["payload"]["downloaded"].get<uint64_t>());
    }
    bridge.close_input();
    EXPECT_EQ(bridge.wait(), 0);
    while (auto line = bridge.read_line())
        EXPECT_EQ(line->find("\"state\":\"done\""), std::string::npos) << *line;

    auto file = home.download_folder() / "big.bin";
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    EXPECT_FALSE(ec) << file;
    EXPECT_GE(size, progress[0]);
    EXPECT_LT(size, content.size());
}

// Events go out under their own names: the end of an installer the bridge started comes as
// install://ended beside the progress events, with its payload as the core made it.
TEST(Bridge, ForwardsEveryEventByName)
{
    TempHome home;
    home.stand_in("wine", 7);
    TestServer server([](const RecordedRequest& r) { return serve_content("an installer package", r); });
    BridgeProcess bridge;
    bridge.send(
        dump_compact(Json{{"id", 1}, {"cmd", "start_custom_download"}, {"args", {{"url", server.url("/setup.msi")}}}}));
    std::string id;
    bool done = false;
    while (!done) {
        auto line = bridge.read_line();
        ASSERT_TRUE(line) << "no final progress event";
        auto message = parse_json(*line).value_or(Json());
        if (message.contains("ok"))
            id = message["ok"]["downloadId"].get<std::string>();
        else if (message.contains("event") && message["payload"]["downloadId"] == id)
            done = message["payload"]["state"] == "done";
    }
    bridge.send(dump_compact(Json{{"id", 2}, {"cmd", "install_msi"}, {"args", {{"downloadId", id}}}}));
    // The answer and the event in either order: the installer may end before the command answers.
    std::string answer, ended;
    while (answer.empty() || ended.empty()) {
        auto line = bridge.read_line();
        ASSERT_TRUE(line) << "answer: " << answer << ", event: " << ended;
        if (line->rfind(R"({"id":2,)", 0) == 0)
            answer = *line;
        else if (line->find("install://ended") != std::string::npos)
            ended = *line;
    }
    EXPECT_EQ(answer, R"({"id":2,"ok":true})");
    EXPECT_EQ(
        ended, dump_compact(Json{{"event", "install://ended"}, {"payload", {{"downloadId", id}, {"exitCode", 7}}}}));
    bridge.close_input();
    EXPECT_EQ(bridge.wait(), 0);
}

} // namespace
} // namespace velmora::test
