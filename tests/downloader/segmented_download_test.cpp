#include <atomic>
#include <set>

#include "downloader/download_fixture.h"
#include "downloader/part_record.h"
#include "helpers/child_process.h"
#include "helpers/wait_until.h"
#include "settings/settings.h"

namespace velmora::test {

namespace {

// Above the size from which a download is fetched in pieces.
const std::string content = test_bytes(12 * 1024 * 1024 + 4321);

// Both ends are inclusive, as in the HTTP header: "bytes=0-99" gives first 0 and last 99, which is
// 100 bytes. The ranges in a part record are half-open instead, so comparing the two needs care.
struct AskedRange {
    uint64_t first = 0;
    uint64_t last = 0;
};

// The "bytes=N-M" of a request; nothing for a request without a range or with an open one.
std::optional<AskedRange> asked(const RecordedRequest& request)
{
    auto range = request.header("Range");
    auto dash = range.find('-');
    // A dash in last place means an open range such as "bytes=500-". It is turned away here,
    // before std::stoull would throw on the empty text after the dash.
    if (!range.starts_with("bytes=") || dash == std::string::npos || dash + 1 == range.size())
        return std::nullopt;
    // For "bytes=100-199" the dash is at index 9, so substr(6, 3) yields "100" and the rest after
    // the dash yields "199".
    return AskedRange{std::stoull(range.substr(6, dash - 6)), std::stoull(range.substr(dash + 1))};
}

// Keeps the order in which the server recorded the requests, and keeps repeats. With several
// connections that order is not the order of the offsets, so callers that need one sort it
// themselves.
std::vector<AskedRange> asked_ranges(const TestServer& server)
{
    std::vector<AskedRange> out;
    for (auto& r : server.requests()) {
        if (auto range = asked(r))
            out.push_back(*range);
    }
    return out;
}

// Paced so that several connections overlap and a test can act while the body streams.
Reply paced(Reply reply, std::chrono::milliseconds pause = std::chrono::milliseconds(4))
{
    // The block size sets the time scale: the 12 MiB content is 192 full blocks and a short one,
    // so a pause of 25 ms stretches a single connection to roughly 4.8 seconds.
    reply.block = 64 * 1024;
    reply.pause = pause;
    return reply;
}

Handler serve_paced(const std::string& bytes, std::chrono::milliseconds pause = std::chrono::milliseconds(4))
{
    // The bytes are captured by value, so the handler does not depend on the lifetime of the
    // string it was made from.
    return [bytes, pause](const RecordedRequest& r) { return paced(serve_ranges(bytes, r), pause); };
}

} // namespace

class SegmentedDownload : public DownloadTest {
protected:
    // Saves default settings with just the connection limit changed, so it replaces whatever was
    // saved before. Call it before starting a task. A failed ASSERT in here leaves this helper,
    // not the test that called it.
    void connections(uint8_t count)
    {
        Settings settings;
        settings.max_connections = count;
        ASSERT_TRUE(save_settings(settings));
    }

    std::filesystem::path target(const std::string& name) { return downloads() / name; }

    // Neither the target nor anything of a segmented download is left.
    void expect_nothing_left(const std::string& name)
    {
        EXPECT_FALSE(std::filesystem::exists(target(name)));
        expect_no_part(name);
    }

    // Separate from expect_nothing_left because after a finished download the target stays while
    // the part file and the record must be gone.
    void expect_no_part(const std::string& name)
    {
        EXPECT_FALSE(std::filesystem::exists(part_file_path(target(name))));
        EXPECT_FALSE(std::filesystem::exists(part_record_path(target(name))));
    }

    // A finished file keeps its record, which names its link and size: only its own download
    // takes it up again.
    void expect_finished_with_record(const std::string& name, const std::string& url, uint64_t size = content.size())
    {
        EXPECT_FALSE(std::filesystem::exists(part_file_path(target(name))));
        auto record = load_part_record(target(name));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->url, url);
        EXPECT_EQ(record->size, size);
    }
};

TEST_F(SegmentedDownload, SeveralConnectionsFillThePartFileAndOnlyAVerifiedTargetAppears)
{
    TestServer server(serve_paced(content, std::chrono::milliseconds(25)));
    auto id = start(server.url("/big.zip"), "big.zip", sha256_hex(content), content.size());
    auto final = m_events.wait_final(id);
    EXPECT_EQ(final["state"], "done") << state_text(id);
    EXPECT_EQ(final["downloaded"], content.size());
    EXPECT_EQ(file_summary(target("big.zip")), summary(content));
    expect_finished_with_record("big.zip", server.url("/big.zip"));

    // The first, plain request (slow, so others joined it) brought the front; the pieces asked for
    // cover the rest without a gap, over several connections.
    EXPECT_FALSE(server.requests()[0].has_header("Range"));
    auto ranges = asked_ranges(server);
    EXPECT_GE(ranges.size(), 8u);
    std::sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.first < b.first; });
    ASSERT_FALSE(ranges.empty());
    uint64_t covered = ranges.front().first;
    for (auto& r : ranges) {
        EXPECT_LE(r.first, covered) << "a gap before " << r.first;
        covered = std::max(covered, r.last + 1);
    }
    EXPECT_EQ(covered, content.size());

    // Events keep their shape and pace; `downloaded` is the sum over all connections.
    auto events = m_events.of(id);
    ASSERT_GE(events.size(), 2u);
    uint64_t before = 0;
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["state"], "running");
        EXPECT_EQ(events[i]["total"], content.size());
        EXPECT_GE(events[i]["downloaded"].get<uint64_t>(), before);
        before = events[i]["downloaded"].get<uint64_t>();
    }
}

// A server that limits each request, as a paced one does: many short requests, each asking for
// exactly the bytes it keeps, so that the server sends each byte of the file once.
TEST_F(SegmentedDownload, NoByteIsSentTwiceAndEveryPieceIsAShortBoundedRange)
{
    // Long enough for each connection to fetch several pieces, and to reach a tail to share.
    static const std::string large = test_bytes(40 * 1024 * 1024 + 123);
    connections(4);
    auto sent = std::make_shared<std::atomic<uint64_t>>(0);
    TestServer server([&](const RecordedRequest& r) {
        Reply reply = paced(serve_ranges(large, r), std::chrono::milliseconds(5));
        reply.sent = sent;
        return reply;
    });
    auto id = start(server.url("/once.zip"), "once.zip", sha256_hex(large), large.size());
    EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(60))["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(target("once.zip")), summary(large));

    auto requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    std::vector<AskedRange> ranges;
    for (size_t i = 1; i < requests.size(); ++i) {
        auto range = asked(requests[i]);
        ASSERT_TRUE(range.has_value()) << "an unbounded request: " << requests[i].header("Range");
        EXPECT_LT(range->last - range->first, uint64_t(2) << 20) << requests[i].header("Range");
        ranges.push_back(*range);
    }
    std::sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_GT(ranges[i].first, ranges[i - 1].last) << "asked twice from " << ranges[i].first;
    // Only the first, unranged answer is cut: what its connection had on the way is all that the
    // server sent beyond the file.
    EXPECT_LE(sent->load(), large.size() + 4 * 64 * 1024);
}

// A server that limits each request sends a burst and then waits: the first connection is cut in
// that silence, so that nothing it had on its way is thrown away, and the others join at once.
TEST_F(SegmentedDownload, TheFirstAnswerIsCutInTheServersSilence)
{
    auto first_sent = std::make_shared<std::atomic<uint64_t>>(0);
    TestServer server([&](const RecordedRequest& r) {
        Reply reply = serve_ranges(content, r);
        if (!r.has_header("Range")) {
            reply.block = 1024 * 1024;
            reply.pause = std::chrono::seconds(30);
            reply.sent = first_sent;
            return reply;
        }
        return paced(reply);
    });
    auto id = start(server.url("/burst.zip"), "burst.zip", sha256_hex(content), content.size());
    EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(25))["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(target("burst.zip")), summary(content));
    EXPECT_EQ(first_sent->load(), 1024u * 1024u);
}

TEST_F(SegmentedDownload, OneConnectionIsThePlainTransfer)
{
    // A limit of 0 has to behave like 1: the whole file over one request.
    for (uint8_t count : {0, 1}) {
        SCOPED_TRACE(int(count));
        connections(count);
        TestServer server(serve_paced(content));
        auto id = start(server.url("/one.zip"), "one.zip", sha256_hex(content), content.size());
        EXPECT_EQ(m_events.wait_final(id)["state"], "done") << state_text(id);
        EXPECT_EQ(file_summary(target("one.zip")), summary(content));
        // An ASSERT, because the next line indexes the first request.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(server.requests()[0].has_header("Range"));
        std::filesystem::remove(target("one.zip"));
    }
}

TEST_F(SegmentedDownload, KilledMidwayTheNextTaskFetchesOnlyTheMissingRanges)
{
    const std::string large = test_bytes(24 * 1024 * 1024 + 99);
    // Until the kill, nothing past the first 6 MiB of the file is sent: each answer stops there and
    // stays silent, so that the first process is midway when it dies however slowly it runs.
    constexpr uint64_t sent_before_the_kill = 6 * 1024 * 1024;
    std::atomic<bool> withhold{true};
    TestServer server([&](const RecordedRequest& request) {
        Reply reply = paced(serve_ranges(large, request), std::chrono::milliseconds(15));
        auto range = request.header("Range");
        uint64_t first = range.starts_with("bytes=") ? std::stoull(range.substr(6)) : 0;
        if (withhold && first + reply.body.size() > sent_before_the_kill) {
            reply.declared_length = reply.body.size();
            reply.body.resize(first < sent_before_the_kill ? sent_before_the_kill - first : 0);
            reply.stall_after_body = true;
        }
        return reply;
    });
    std::string url = server.url("/large.zip");
    {
        RunningVelmora child({"call", "start_custom_download", dump_compact(Json{{"url", url}}), "--follow"});
        ASSERT_TRUE(child.started());
        uint64_t have = 0;
        wait_until([&] {
            have = 0;
            if (auto record = load_part_record(target("large.zip")))
                for (auto& r : record->done)
                    have += r.end - r.begin;
            return have >= 4u * 1024 * 1024;
        });
        ASSERT_GE(have, 4u * 1024 * 1024) << "the record shows progress";
        child.kill_hard();
    }
    withhold = false;
    EXPECT_FALSE(std::filesystem::exists(target("large.zip"))) << "no target before the whole file is in";
    ASSERT_TRUE(std::filesystem::exists(part_file_path(target("large.zip"))));
    auto kept = load_part_record(target("large.zip"));
    ASSERT_TRUE(kept.has_value());
    server.clear_requests();

    auto id = start(url, "large.zip", sha256_hex(large));
    auto final = m_events.wait_final(id, std::chrono::seconds(60));
    EXPECT_EQ(final["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(target("large.zip")), summary(large));
    EXPECT_FALSE(std::filesystem::exists(part_file_path(target("large.zip"))));
    // Nothing the record held was asked for again.
    for (auto& r : asked_ranges(server)) {
        for (auto& done : kept->done)
            EXPECT_TRUE(r.last < done.begin || r.first >= done.end) << r.first << "-" << r.last;
    }
}

TEST_F(SegmentedDownload, AServerThatChangesItsAnswersMidwayFallsBackToOneConnection)
{
    const std::string changed = test_bytes(content.size() + 1000, 7);
    struct Case {
        const char* name;
        // The answer to a ranged request once the server has changed.
        std::function<Reply(const RecordedRequest&)> ranged;
        const std::string& result;
    };
    const Case cases[] = {
        {"200 to a range",
            [](const RecordedRequest&) {
                Reply r;
                r.body = content;
                return r;
            },
            content},
        {"another Content-Range",
            [](const RecordedRequest& request) {
                Reply r = serve_ranges(content, request);
                r.headers = {{"Content-Range", "bytes 0-99/" + std::to_string(content.size())}};
                r.body = content.substr(0, 100);
                return r;
            },
            content},
        {"another size", [&](const RecordedRequest& request) { return serve_ranges(changed, request); }, changed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> served{0};
        TestServer server([&](const RecordedRequest& request) {
            // The first answers (the plain one and a few pieces) come from the old server.
            if (++served <= 3)
                return paced(serve_ranges(content, request));
            if (request.has_header("Range"))
                return paced(c.ranged(request));
            return paced(serve_content(c.result, request));
        });
        auto id = start(server.url("/swap.zip"), "swap.zip");
        EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(30))["state"], "done") << state_text(id);
        EXPECT_EQ(file_summary(target("swap.zip")), summary(c.result));
        auto requests = server.requests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](auto& r) { return !r.has_header("Range"); }), 2)
            << "the first answer, then one plain GET";
        expect_finished_with_record("swap.zip", server.url("/swap.zip"), c.result.size());
        remove_part(target("swap.zip"));
        std::filesystem::remove(target("swap.zip"));
    }
}

TEST_F(SegmentedDownload, AServerThatServesOnlyOpenRangesKeepsTheBytesInHand)
{
    // "bytes=N-" is served, "bytes=N-M" gets the whole file again, as some simple servers do.
    TestServer server([](const RecordedRequest& request) {
        // Only a closed range gets the whole file. An open one yields nothing from asked() and
        // falls through to the normal range reply.
        if (asked(request)) {
            Reply whole;
            whole.body = content;
            // The ETag is the one the records in this file use for the served version, so the file
            // counts as unchanged. That sets this case apart from a changed server, where the
            // bytes in hand must go.
            whole.headers = {{"Accept-Ranges", "bytes"}, {"ETag", "\"v1\""}};
            return paced(whole, std::chrono::milliseconds(10));
        }
        return paced(serve_ranges(content, request), std::chrono::milliseconds(10));
    });
    auto id = start(server.url("/open.zip"), "open.zip", sha256_hex(content));
    EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(60))["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(target("open.zip")), summary(content));
    auto requests = server.requests();
    // One request without a range in total: the switch to a single connection continues from an
    // offset and does not fetch the front again.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](auto& r) { return !r.has_header("Range"); }), 1)
        << "never started over";
    uint64_t before = 0;
    for (auto& e : m_events.of(id)) {
        EXPECT_GE(e["downloaded"].get<uint64_t>(), before);
        before = e["downloaded"].get<uint64_t>();
    }
}

TEST_F(SegmentedDownload, APartOfAnotherVersionIsStartedOver)
{
    struct Case {
        const char* name;
        std::string etag;
        uint64_t size;
    };
    const Case cases[] = {
        {"another ETag", "\"old\"", content.size()},
        {"another size", "\"v1\"", content.size() - 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(serve_paced(content));
        std::string url = server.url("/v.zip");
        // Half of a file that is not the server's file (any more).
        write_file(part_file_path(target("v.zip")), std::string(c.size, 'x'));
        PartRecord stale{url, c.size, c.etag, "", {{0, c.size / 2}}};
        ASSERT_TRUE(save_part_record(target("v.zip"), stale));

        auto id = start(url, "v.zip", sha256_hex(content));
        EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(30))["state"], "done") << state_text(id);
        EXPECT_EQ(file_summary(target("v.zip")), summary(content));
        expect_finished_with_record("v.zip", url);
        remove_part(target("v.zip"));
        std::filesystem::remove(target("v.zip"));
    }
}

// The record beside a part file is outside input like any file: one that does not hold together
// is no reason to trust the part file, and the download starts over.
TEST_F(SegmentedDownload, ARecordThatDoesNotHoldTogetherIsStartedOver)
{
    TestServer server(serve_paced(content));
    std::string url = server.url("/r.zip");
    std::string size = std::to_string(content.size());
    auto record = [&](const std::string& done, const std::string& size_text) {
        return R"({"url":")" + url + R"(","size":)" + size_text + R"(,"etag":"\"v1\"","lastModified":"","done":)" + done
            + "}";
    };
    struct Case {
        const char* name;
        std::string text; // empty: a folder in the record's place
    };
    const Case cases[] = {
        {"cut off", record("[[0,100]]", size).substr(0, 40)},
        {"nested too deep", std::string(4000, '[')},
        {"a range past the size", record("[[0," + size + "1]]", size)},
        {"ranges out of order", record("[[5000,6000],[0,100]]", size)},
        {"a size beyond 64 bits", record("[[0,100]]", "184467440737095516160")},
        {"a folder", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(part_file_path(target("r.zip")), std::string(content.size(), 'x'));
        if (c.text.empty())
            std::filesystem::create_directory(part_record_path(target("r.zip")));
        else
            write_file(part_record_path(target("r.zip")), c.text);
        auto id = start(url, "r.zip", sha256_hex(content));
        EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(30))["state"], "done") << state_text(id);
        EXPECT_EQ(file_summary(target("r.zip")), summary(content));
        expect_finished_with_record("r.zip", url);
        remove_part(target("r.zip"));
        std::filesystem::remove(target("r.zip"));
    }
}

// A cancel takes a moment to reach the job: a start of the same link right after it is a new task,
// whose job begins once the cancelled one has removed its part file and record, so it neither
// resumes from them nor loses its own to the cancelled job.
TEST_F(SegmentedDownload, CancelThenAnImmediateRestartIsANewDownload)
{
    TestServer server(serve_paced(content, std::chrono::milliseconds(20)));
    Json args{{"url", server.url("/again.zip")}};
    auto started = [&] {
        auto answer = call("start_custom_download", args);
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.ok ? answer.value["downloadId"].get<std::string>() : std::string();
    };
    auto first = started();
    wait_until([&] { return std::filesystem::exists(part_file_path(target("again.zip"))); });
    ASSERT_TRUE(std::filesystem::exists(part_file_path(target("again.zip"))));

    EXPECT_EQ(call("cancel_download", Json{{"downloadId", first}}).value, true);
    auto again = started();
    EXPECT_NE(again, first);
    EXPECT_EQ(m_events.wait_final(first)["state"], "cancelled");
    EXPECT_EQ(m_events.wait_final(again, std::chrono::seconds(30))["state"], "done") << state_text(again);
    EXPECT_EQ(file_summary(target("again.zip")), summary(content));
    expect_finished_with_record("again.zip", server.url("/again.zip"));
}

TEST_F(SegmentedDownload, CancelLeavesNeitherTheFileNorItsPart)
{
    TestServer server(serve_paced(content, std::chrono::milliseconds(20)));
    auto id = start(server.url("/gone.zip"), "gone.zip");
    // Once more connections have joined the first one.
    wait_until([&] { return std::filesystem::exists(part_file_path(target("gone.zip"))); });
    ASSERT_TRUE(std::filesystem::exists(part_file_path(target("gone.zip"))));
    ASSERT_TRUE(m_state.downloads.cancel(id));
    auto final = m_events.wait_final(id, std::chrono::seconds(5));
    EXPECT_EQ(final["state"], "cancelled");
    EXPECT_EQ(state_text(id), "cancelled");
    expect_nothing_left("gone.zip");
}

TEST_F(SegmentedDownload, AConnectionThatBreaksOffResumesItsOwnPiece)
{
    std::atomic<int> dropped{0};
    TestServer server([&](const RecordedRequest& request) {
        Reply reply = paced(serve_ranges(content, request));
        // The plain request is exempt, and because of the short-circuit it does not use up one of
        // the two drops.
        if (asked(request) && dropped++ < 2)
            reply.drop_after = 100 * 1024;
        return reply;
    });
    auto id = start(server.url("/reset.zip"), "reset.zip", sha256_hex(content));
    EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(30))["state"], "done") << state_text(id);
    EXPECT_EQ(file_summary(target("reset.zip")), summary(content));
    // Each broken piece is asked for again from where its bytes stopped.
    std::set<uint64_t> starts;
    for (auto& r : asked_ranges(server))
        starts.insert(r.first);
    int resumed = 0;
    // A piece starting at 4194304 that breaks after 102400 bytes is asked for again from 4296704,
    // so a resumed range has a partner exactly 100 KiB earlier. Starts below 100 KiB look up
    // UINT64_MAX, which no range begins at, instead of wrapping around.
    for (auto& r : asked_ranges(server))
        resumed += starts.count(r.first >= 100 * 1024 ? r.first - 100 * 1024 : UINT64_MAX) ? 1 : 0;
    EXPECT_GE(resumed, 2);
}

TEST_F(SegmentedDownload, ABusyServerGetsFewerConnections)
{
    for (int status : {503, 429}) {
        SCOPED_TRACE(status);
        std::atomic<int> open{0};
        std::atomic<int> busy{0};
        // At most two bodies at once; any more is told to come back later.
        TestServer server([&](const RecordedRequest& request) {
            // The plain request is admitted whatever the load, so the download always has one
            // connection to carry on with. Refusals hit the ranged requests that come on top.
            if (asked(request) && open.load() >= 2) {
                ++busy;
                return text_reply(status, "busy");
            }
            ++open;
            Reply reply = paced(serve_ranges(content, request), std::chrono::milliseconds(8));
            // Runs when the reply is over and frees its slot. A refused request never took one, so
            // it has no such hook.
            reply.after = [&] { --open; };
            return reply;
        });
        auto id = start(server.url("/busy.zip"), "busy.zip", sha256_hex(content));
        EXPECT_EQ(m_events.wait_final(id, std::chrono::seconds(60))["state"], "done") << state_text(id);
        EXPECT_EQ(file_summary(target("busy.zip")), summary(content));
        // Each refusal takes one connection away, so they stop soon rather than recur all along.
        EXPECT_LE(busy.load(), 10);
        std::filesystem::remove(target("busy.zip"));
    }
}

} // namespace velmora::test
