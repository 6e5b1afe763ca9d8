/*
 * Runs the real program as a child process with `--follow` and checks its printed lines and exit
 * code. The test server answers one path with a slow body and another with 404, so a single test
 * covers both endings. The first line of output holds the call's result with the download's id,
 * and the lines after it are events carrying that id. `follow` returns only when the child has
 * ended, so the checks work on complete output.
 */
#include <sstream>

#include "downloader/download_fixture.h"
#include "helpers/child_process.h"

namespace velmora::test {

namespace {

struct Run {
    int exit_code = -1;
    std::vector<std::string> lines;
};

// The real program, with the fixture's per-user folders in its environment.
Run follow(const Json& args)
{
    auto child = run_velmora({"call", "start_custom_download", dump_compact(args), "--follow"});
    Run run;
    run.exit_code = child.exit_code;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(line);
    return run;
}

} // namespace

using FollowCli = DownloadTest;

TEST_F(FollowCli, PrintsTheStartedDownloadsEventsUntilItsFinalOne)
{
    std::string content = test_bytes(1536 * 1024);
    TestServer server([&](const RecordedRequest& r) {
        if (r.path == "/missing.zip") {
            Reply reply;
            reply.status = 404;
            return reply;
        }
        // Over a second: running events come every 200 ms, also on a loaded machine.
        auto reply = serve_content(content, r);
        // 1536 KiB in 32 KiB blocks is 48 blocks, and 48 pauses of 25 ms make about 1.2 s.
        reply.block = 32 * 1024;
        reply.pause = std::chrono::milliseconds(25);
        return reply;
    });

    auto run = follow({{"url", server.url("/pkg/tool.zip")}});
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GE(run.lines.size(), 3u) << "the result, running events, the final event";
    auto result = parse_json(run.lines[0]);
    ASSERT_TRUE(result && result->contains("downloadId"));
    std::string id = (*result)["downloadId"].get<std::string>();
    for (size_t i = 1; i < run.lines.size(); ++i) {
        auto event = parse_json(run.lines[i]);
        ASSERT_TRUE(event) << run.lines[i];
        std::vector<std::string> keys;
        for (auto& [key, value] : event->items())
            keys.push_back(key);
        // Vectors compare by position, so this pins the order of the keys too: sorted by name,
        // `speed` would come before `total`.
        EXPECT_EQ(keys, (std::vector<std::string>{"downloadId", "downloaded", "total", "speed", "state"}));
        EXPECT_EQ((*event)["downloadId"], id);
        EXPECT_EQ((*event)["state"], i + 1 == run.lines.size() ? "done" : "running");
    }
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));

    auto failed = follow({{"url", server.url("/missing.zip")}});
    EXPECT_EQ(failed.exit_code, 1);
    // The result and the final event: a 404 produces no running event in between.
    ASSERT_EQ(failed.lines.size(), 2u);
    EXPECT_EQ(parse_json(failed.lines[1]).value()["state"], "failed");
}

} // namespace velmora::test
