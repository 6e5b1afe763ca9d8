#include "downloader/download_fixture.h"
#include "helpers/wait_until.h"

namespace velmora::test {

namespace {

// The 17 odd bytes keep the size from being a multiple of any block size used below, so each
// transfer in blocks ends with a short one.
const std::string content = test_bytes(3 * 1024 * 1024 + 17);

Handler serve(const std::string& bytes)
{
    // Captures a copy, because callers pass temporaries such as a string literal and the handler
    // is called long after they are gone.
    return [bytes](const RecordedRequest& request) { return serve_content(bytes, request); };
}

// Sends `bytes` slowly enough that a test can act while the body streams.
Handler trickle(const std::string& bytes)
{
    return [bytes](const RecordedRequest& request) {
        auto reply = serve_content(bytes, request);
        // About 3 MiB in 16 KiB blocks is 193 blocks, so at 20 ms each the body lasts nearly 4 s.
        reply.block = 16 * 1024;
        reply.pause = std::chrono::milliseconds(20);
        return reply;
    };
}

} // namespace

using RunDownload = DownloadTest;

TEST_F(RunDownload, StreamsToDoneWithVerifiedDigestAndThrottledEvents)
{
    auto slow = [](const RecordedRequest& request) {
        auto reply = serve_content(content, request);
        reply.block = 128 * 1024;
        reply.pause = std::chrono::milliseconds(40);
        return reply;
    };
    TestServer server(slow);
    std::string digest = sha256_hex(content);
    auto began = std::chrono::steady_clock::now();
    auto id = start(server.url("/pkg/tool.zip"), "tool.zip", digest, content.size());

    auto final = m_events.wait_final(id);
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(final["state"], "done");
    EXPECT_EQ(final["downloaded"], content.size());
    EXPECT_EQ(final["total"], content.size());
    EXPECT_EQ(final["speed"], 0.0);
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));

    auto events = m_events.of(id);
    ASSERT_GE(events.size(), 3u) << "a body of about one second sends running events";
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["state"], "running");
        EXPECT_GT(events[i]["speed"].get<double>(), 0);
        EXPECT_LE(events[i]["downloaded"].get<uint64_t>(), content.size());
    }
    // At most one running event per 200 ms of the time the download took (about a second unloaded,
    // longer on a busy machine), and the final one.
    EXPECT_LE(events.size(), size_t(took / std::chrono::milliseconds(200)) + 2);
    auto done = task(id);
    EXPECT_EQ(done.state, TaskState::done);
    EXPECT_EQ(done.downloaded, content.size());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].has_header("Range"));
}

TEST_F(RunDownload, DroppedTransferKeepsItsBytesAndASecondTaskResumesToTheRightDigest)
{
    size_t cut = 1024 * 1024 + 5;
    TestServer server([&](const RecordedRequest& request) {
        auto reply = serve_content(content, request);
        // Only the sending stops early; the reply still holds the full content, so the client can
        // tell that bytes are missing.
        reply.drop_after = cut;
        return reply;
    });
    std::string digest = sha256_hex(content);
    auto first = start(server.url("/tool.zip"), "tool.zip", digest, content.size());
    auto failed = m_events.wait_final(first);
    EXPECT_EQ(failed["state"], "failed");
    EXPECT_EQ(failed["downloaded"], cut);
    EXPECT_TRUE(state_text(first).starts_with("failed:下载中断：")) << state_text(first);
    // The partial file must hold exactly the first `cut` bytes, since the second task continues
    // from its length.
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content.substr(0, cut)));

    // Swapped between the two tasks, so that only the first transfer is cut.
    server.on_any(serve(content));
    auto second = start(server.url("/tool.zip"), "tool.zip", digest, content.size());
    auto done = m_events.wait_final(second);
    EXPECT_EQ(done["state"], "done") << state_text(second);
    EXPECT_EQ(done["downloaded"], content.size());
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));
    ASSERT_EQ(server.requests().size(), 2u);
    // 1 MiB + 5 bytes are on disk, so the request reads "bytes=1048581-".
    EXPECT_EQ(server.requests()[1].header("Range"), "bytes=" + std::to_string(cut) + "-");
    for (auto& e : m_events.of(second))
        EXPECT_GE(e["downloaded"].get<uint64_t>(), cut) << "resumed bytes count from the start";
}

TEST_F(RunDownload, ServerIgnoringTheRangeTruncatesAndStartsOver)
{
    TestServer server([](const RecordedRequest&) {
        Reply reply;
        reply.body = content;
        return reply;
    });
    write_partial("tool.zip", "stale partial bytes", server.url("/tool.zip"));
    auto id = start(server.url("/tool.zip"), "tool.zip", sha256_hex(content), content.size());
    EXPECT_EQ(m_events.wait_final(id)["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=19-");
}

// The bytes in hand are of the version their record names: the request says so (If-Range), and a
// server that answers with a part of another version anyway is not stitched onto them.
TEST_F(RunDownload, APartOfAnotherVersionStartsOver)
{
    TestServer server([](const RecordedRequest& request) { return serve_ranges(content, request, "\"v2\""); });
    write_file(downloads() / "tool.zip", std::string(1000, 'x'));
    ASSERT_TRUE(save_part_record(downloads() / "tool.zip", PartRecord{server.url("/tool.zip"), 0, "\"v1\"", {}, {}}));
    auto id = start(server.url("/tool.zip"), "tool.zip", sha256_hex(content), content.size());
    EXPECT_EQ(m_events.wait_final(id)["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=1000-");
    EXPECT_EQ(requests[0].header("If-Range"), "\"v1\"");
    EXPECT_FALSE(requests[1].has_header("Range"));
    EXPECT_EQ(load_part_record(downloads() / "tool.zip")->etag, "\"v2\"");
}

TEST_F(RunDownload, RefusedAnswersFailWithTheirReasonAndKeepTheFile)
{
    struct Case {
        const char* name;
        std::function<Reply()> reply;
        std::string reason;
        int status;
    };
    auto partial_elsewhere = [] {
        Reply r;
        r.status = 206;
        r.headers.push_back({"Content-Range", "bytes 0-99/100"});
        r.body = std::string(100, 'x');
        return r;
    };
    // Only a Content-Range that starts at the offset asked for (11) continues the file.
    auto partial_with = [](std::optional<std::string> range) {
        return [range] {
            Reply r;
            r.status = 206;
            if (range)
                r.headers.push_back({"Content-Range", *range});
            r.body = std::string(100, 'x');
            return r;
        };
    };
    auto not_found = [] {
        Reply r;
        r.status = 404;
        r.body = "missing";
        return r;
    };
    const Case cases[] = {
        {"404", not_found, "failed:服务器返回 HTTP 404，请稍后重试", 404},
        {"206 at another offset", partial_elsewhere, "failed:服务器返回 HTTP 206，请稍后重试", 206},
        {"206 without Content-Range", partial_with(std::nullopt), "failed:服务器返回 HTTP 206，请稍后重试", 206},
        {"206 with an unsatisfied range", partial_with("bytes */111"), "failed:服务器返回 HTTP 206，请稍后重试", 206},
        {"206 with an unreadable range", partial_with("bytes 11-x/111"), "failed:服务器返回 HTTP 206，请稍后重试", 206},
        {"206 ending before it starts", partial_with("bytes 11-10/111"), "failed:服务器返回 HTTP 206，请稍后重试", 206},
        {"206 in other units", partial_with("items 11-110/111"), "failed:服务器返回 HTTP 206，请稍后重试", 206},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([&](const RecordedRequest&) { return c.reply(); });
        write_partial("part.zip", "first bytes", server.url("/part.zip"));
        auto id = start(server.url("/part.zip"), "part.zip", std::nullopt, 500);
        auto final = m_events.wait_final(id);
        EXPECT_EQ(final["state"], "failed");
        EXPECT_EQ(final["downloaded"], 11);
        EXPECT_EQ(final["total"], 500);
        EXPECT_EQ(state_text(id), c.reason);
        EXPECT_EQ(final["errorKind"], "http");
        EXPECT_EQ(final["httpStatus"], c.status);
        EXPECT_EQ(file_summary(downloads() / "part.zip"), summary("first bytes"));
    }
}

// A direct link has no size to compare with: the server's 416 to the bytes after the file, for a
// file its record says is whole, is that finished file, checked by its digest when one is known.
TEST_F(RunDownload, CompletedDirectLinkFetchedAgainIsDone)
{
    TestServer server(serve("small file"));
    auto first = start(server.url("/notes.txt"), "notes.txt");
    auto done = m_events.wait_final(first);
    EXPECT_EQ(done["state"], "done");
    EXPECT_FALSE(done.contains("verified")) << "nothing to verify against";
    auto again = start(server.url("/notes.txt"), "notes.txt");
    auto final = m_events.wait_final(again);
    EXPECT_EQ(final["state"], "done") << state_text(again);
    EXPECT_EQ(final["downloaded"], 10);
    EXPECT_EQ(final["total"], 10);
    EXPECT_EQ(server.requests()[1].header("Range"), "bytes=10-");
    EXPECT_EQ(file_summary(downloads() / "notes.txt"), summary("small file"));

    auto checked = start(server.url("/notes.txt"), "notes.txt", sha256_hex("small file"));
    EXPECT_EQ(m_events.wait_final(checked)["verified"], true) << state_text(checked);
    auto wrong = start(server.url("/notes.txt"), "notes.txt", sha256_hex("other"));
    EXPECT_EQ(m_events.wait_final(wrong)["errorKind"], "digest");
    EXPECT_EQ(state_text(wrong), "failed:文件校验失败，请重试");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(part_record_path(downloads() / "notes.txt")));
}

TEST_F(RunDownload, BodyWithoutLengthKeepsTheEarlierTotal)
{
    TestServer server([](const RecordedRequest&) {
        Reply reply;
        reply.body = content;
        // Without a Content-Length the body ends when the connection closes, and the client learns
        // no total from the reply.
        reply.send_length = false;
        reply.block = 256 * 1024;
        reply.pause = std::chrono::milliseconds(30);
        return reply;
    });
    auto unknown = start(server.url("/a.bin"), "a.bin");
    auto final = m_events.wait_final(unknown);
    EXPECT_EQ(final["state"], "done");
    for (auto& e : m_events.of(unknown))
        EXPECT_EQ(e["total"], 0);
    EXPECT_EQ(task(unknown).total, 0u);

    // 12345 is deliberately not the size of the body. It stays the reported total, yet it does not
    // cut the transfer: the whole content must still arrive.
    auto known = start(server.url("/b.bin"), "b.bin", std::nullopt, 12345);
    EXPECT_EQ(m_events.wait_final(known)["total"], 12345);
    EXPECT_EQ(task(known).total, 12345u);
    EXPECT_EQ(file_summary(downloads() / "b.bin"), summary(content));
}

TEST_F(RunDownload, DigestChecks)
{
    TestServer server(serve(content));
    std::string digest = sha256_hex(content);
    std::string shouted = digest;
    for (auto& c : shouted)
        c = char(std::toupper(static_cast<unsigned char>(c)));

    auto upper = start(server.url("/a.zip"), "a.zip", "  " + shouted + "\n");
    auto verified = m_events.wait_final(upper);
    EXPECT_EQ(verified["state"], "done");
    EXPECT_EQ(verified["verified"], true);
    EXPECT_EQ(task_info(task(upper)).verified, true);

    auto wrong = start(server.url("/b.zip"), "b.zip", sha256_hex("other"));
    EXPECT_EQ(m_events.wait_final(wrong)["state"], "failed");
    EXPECT_EQ(state_text(wrong), "failed:文件校验失败，请重试");
    EXPECT_EQ(m_events.wait_final(wrong)["errorKind"], "digest");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "b.zip"));

    auto empty = start(server.url("/c.zip"), "c.zip", "");
    EXPECT_EQ(m_events.wait_final(empty)["state"], "failed");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "c.zip"));
}

TEST_F(RunDownload, CompleteFileIsVerifiedWithoutARequest)
{
    TestServer server(serve(content));
    write_file(downloads() / "ok.msi", content);
    // The file's length equals the expected size, so there is nothing left to fetch and only the
    // digest decides.
    auto ok = start(server.url("/ok.msi"), "ok.msi", sha256_hex(content), content.size());
    auto final = m_events.wait_final(ok);
    EXPECT_EQ(final["state"], "done");
    EXPECT_EQ(m_events.of(ok).size(), 1u) << "no running event";

    write_file(downloads() / "bad.msi", content);
    // Here the length is right and the digest wrong. The task fails and deletes the file rather
    // than fetching it again, as the empty request list shows.
    auto bad = start(server.url("/bad.msi"), "bad.msi", sha256_hex("other"), content.size());
    EXPECT_EQ(m_events.wait_final(bad)["state"], "failed");
    EXPECT_EQ(state_text(bad), "failed:文件校验失败，请重试");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "bad.msi"));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RunDownload, CancelWhileStreamingDeletesThePartialFile)
{
    TestServer server(trickle(content));
    auto id = start(server.url("/big.zip"), "big.zip");
    ASSERT_TRUE(wait_until([&] { return task(id).downloaded > 0 || !m_events.of(id).empty(); }));
    ASSERT_TRUE(m_state.downloads.cancel(id));
    auto final = m_events.wait_final(id);
    EXPECT_EQ(final["state"], "cancelled");
    EXPECT_EQ(final["speed"], 0.0);
    EXPECT_EQ(state_text(id), "cancelled");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "big.zip"));
}

TEST_F(RunDownload, CancelDuringSilenceTakesEffectWithoutWaitingForTheLimit)
{
    TestServer server([](const RecordedRequest&) {
        Reply reply;
        reply.body = std::string(1000, 'x');
        reply.declared_length = 5000;
        reply.stall_after_body = true;
        return reply;
    });
    auto id = start(server.url("/stall.zip"), "stall.zip");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_state.downloads.cancel(id));
    auto final = m_events.wait_final(id, std::chrono::seconds(5));
    EXPECT_EQ(final["state"], "cancelled");
    EXPECT_FALSE(std::filesystem::exists(downloads() / "stall.zip"));
}

TEST_F(RunDownload, CancelAfterTheEndChangesNothing)
{
    TestServer server(serve("done already"));
    auto id = start(server.url("/x.txt"), "x.txt");
    EXPECT_EQ(m_events.wait_final(id)["state"], "done");
    m_pool.wait_idle();
    EXPECT_TRUE(m_state.downloads.cancel(id));
    EXPECT_EQ(state_text(id), "done");
    EXPECT_EQ(m_events.of(id).size(), 1u);
    EXPECT_FALSE(m_state.downloads.cancel("custom-1"));
}

TEST_F(RunDownload, RedirectsAreFollowedOnlyToHttp)
{
    TestServer server([&](const RecordedRequest& request) {
        Reply reply;
        if (request.path == "/go") {
            reply.status = 302;
            // A path without a host, so the client has to resolve it against the address it asked.
            reply.headers.push_back({"Location", "/real/tool.zip"});
        } else if (request.path == "/ftp") {
            reply.status = 302;
            reply.headers.push_back({"Location", "ftp://127.0.0.1/tool.zip"});
        } else {
            reply = serve_content(content, request);
        }
        return reply;
    });
    auto followed = start(server.url("/go"), "go.zip", sha256_hex(content));
    EXPECT_EQ(m_events.wait_final(followed)["state"], "done");
    EXPECT_EQ(file_summary(downloads() / "go.zip"), summary(content));

    auto refused = start(server.url("/ftp"), "ftp.zip");
    EXPECT_EQ(m_events.wait_final(refused)["state"], "failed");
    EXPECT_TRUE(state_text(refused).starts_with("failed:网络请求失败：")) << state_text(refused);
}

TEST_F(RunDownload, UnreachableServerIsARequestFailure)
{
    std::string url;
    {
        TestServer gone(serve(""));
        url = gone.url("/tool.zip");
    }
    auto id = start(url, "tool.zip", std::nullopt, 77);
    auto final = m_events.wait_final(id);
    EXPECT_EQ(final["state"], "failed");
    EXPECT_EQ(final["total"], 77);
    EXPECT_TRUE(state_text(id).starts_with("failed:网络请求失败：")) << state_text(id);
    EXPECT_EQ(final["errorKind"], "network");
    EXPECT_EQ(final["networkCause"], "refused");
}

TEST_F(RunDownload, TargetThatCannotBeCreated)
{
    // A folder already has the target's name, so no file can be opened there for writing.
    std::filesystem::create_directories(downloads() / "folder.zip");
    TestServer server(serve(content));
    auto id = start(server.url("/folder.zip"), "folder.zip");
    EXPECT_EQ(m_events.wait_final(id)["state"], "failed");
    EXPECT_TRUE(state_text(id).starts_with("failed:创建文件失败：")) << state_text(id);
}

// A FIFO in the file's place would hold the open forever, beyond any cancel.
TEST_F(RunDownload, AFifoInTheTargetsPlaceFailsAtOnce)
{
    ASSERT_TRUE(make_fifo(downloads() / "fifo.zip"));
    TestServer server(serve(content));
    auto id = start(server.url("/fifo.zip"), "fifo.zip");
    EXPECT_EQ(m_events.wait_final(id)["state"], "failed");
    // Compared in full, not by its prefix, so a failure to create the file for some other cause
    // does not pass.
    EXPECT_EQ(state_text(id), "failed:创建文件失败：不是普通文件");
}

} // namespace velmora::test
