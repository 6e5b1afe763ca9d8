#include "downloader/download_fixture.h"
#include "helpers/wait_until.h"

namespace velmora::test {

namespace {

class DownloadCommands : public DownloadTest {
protected:
    // Hides the fixture's call, which takes Json. The text must be valid JSON, since the parse
    // result is used without a check.
    Answer call(const std::string& name, const std::string& args)
    {
        return DownloadTest::call(name, *parse_json(args));
    }

    // Gives the new task's id. A refused start is recorded as a test failure and yields an empty
    // id, so the calling test goes on.
    std::string started(const Answer& answer)
    {
        EXPECT_TRUE(answer.ok) << answer.error;
        if (!answer.ok || !answer.value.is_object() || !answer.value["downloadId"].is_string())
            return {};
        return answer.value["downloadId"].get<std::string>();
    }

    std::shared_ptr<TaskRecord> add_record(
        const std::string& id, std::filesystem::path path, TaskState state = TaskState::done, Error failure = {})
    {
        DownloadTask task;
        task.id = id;
        task.url = "https://host/" + id;
        task.path = std::move(path);
        task.state = state;
        task.failure = std::move(failure);
        return register_task(m_state.downloads, std::move(task));
    }
};

} // namespace

TEST_F(DownloadCommands, ListAndCancelOnTheRegistry)
{
    EXPECT_EQ(dump_compact(call("list_downloads", "{}").value), "[]");

    add_record("custom-1700000000001", downloads() / "a.zip");
    add_record("custom-1700000000002", downloads() / "b.zip", TaskState::failed,
        Error("下载中断：reset", network_error(NetworkCause::reset)));
    add_record("custom-170000000000", downloads() / "c.zip");
    add_record("lumen-1700000000003", downloads() / "d.zip");
    add_record("custom-9", "/");
    auto listed = call("list_downloads", "{}").value;
    std::vector<std::string> ids;
    for (auto& info : listed)
        ids.push_back(info["downloadId"].get<std::string>());
    EXPECT_EQ(ids,
        (std::vector<std::string>{
            "lumen-1700000000003", "custom-9", "custom-1700000000002", "custom-1700000000001", "custom-170000000000"}));
    EXPECT_EQ(dump_compact(listed[2]),
        R"({"downloadId":"custom-1700000000002","url":"https://host/custom-1700000000002","fileName":"b.zip",)"
        R"("state":"failed:下载中断：reset","downloaded":0,"total":0,"path":)"
            + Json((downloads() / "b.zip").string()).dump() + R"(,"errorKind":"network","networkCause":"reset"})");
    EXPECT_EQ(listed[1]["fileName"], "") << "a path without a last component";

    EXPECT_EQ(call("cancel_download", R"({"downloadId":"custom-1"})").value, false);
    EXPECT_EQ(call("cancel_download", R"({"downloadId":"custom-1700000000001"})").value, true);
    auto after = find_task(m_state.downloads, "custom-1700000000001");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, TaskState::done);
    EXPECT_TRUE(after->cancel->load());
}

TEST_F(DownloadCommands, SetTaskStateKeepsAKnownTotal)
{
    auto record = add_record("t-1", downloads() / "t.zip", TaskState::running);
    set_task_state(*record, TaskState::running, 10, 100);
    set_task_state(*record, TaskState::running, 20, 0);
    auto copy = find_task(m_state.downloads, "t-1");
    EXPECT_EQ(copy->downloaded, 20u);
    EXPECT_EQ(copy->total, 100u);
}

TEST_F(DownloadCommands, CustomLinkIsCheckedTrimmedAndNamed)
{
    TestServer server([](const RecordedRequest& r) { return serve_content("payload", r); });
    for (auto bad : {"ftp://host/a.zip", "HTTPS://host/a.zip", "host/a.zip", "  "}) {
        auto answer = call("start_custom_download", dump_compact(Json{{"url", bad}}));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, "请输入 http:// 或 https:// 开头的下载直链") << bad;
    }
    // Refused links must not leave a task behind.
    EXPECT_EQ(call("list_downloads", "{}").value.size(), 0u);

    // The colon cannot stay in the file name, so the file becomes "a_b.zip", while the record
    // keeps the link itself with only the outer white space removed.
    std::string link = server.url("/files/a:b.zip");
    auto id = started(call("start_custom_download", dump_compact(Json{{"url", "  " + link + " \n"}})));
    EXPECT_TRUE(id.starts_with("custom-")) << id;
    EXPECT_EQ(m_events.wait_final(id)["state"], "done");
    auto record = task(id);
    EXPECT_EQ(record.url, link);
    EXPECT_EQ(record.path, downloads() / "a_b.zip");
    EXPECT_EQ(record.product_id, "custom");
    EXPECT_EQ(record.channel, "custom");
    EXPECT_FALSE(record.sha256.has_value());
    EXPECT_EQ(read_file(downloads() / "a_b.zip"), "payload");

    // A link that ends in a slash offers no name, so one is made up from "file-" and ".bin".
    auto fallback = started(call("start_custom_download", dump_compact(Json{{"url", server.url("/dir/")}})));
    auto name = task(fallback).path.filename().string();
    EXPECT_TRUE(name.starts_with("file-") && name.ends_with(".bin")) << name;
}

TEST_F(DownloadCommands, OneFileIsNeverWrittenByTwoJobs)
{
    std::string content = test_bytes(2 * 1024 * 1024);
    size_t cut = 700 * 1024;
    std::atomic<bool> drop{false};
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        reply.block = 32 * 1024;
        reply.pause = std::chrono::milliseconds(15);
        if (drop)
            reply.drop_after = cut;
        return reply;
    });
    auto args = dump_compact(Json{{"url", server.url("/pkg/tool.zip")}});
    auto first = started(call("start_custom_download", args));
    EXPECT_EQ(started(call("start_custom_download", args)), first) << "the same link while it runs";
    auto other_link = dump_compact(Json{{"url", server.url("/mirror/tool.zip")}});
    auto other = started(call("start_custom_download", other_link));
    EXPECT_NE(other, first) << "another link onto the same name";
    EXPECT_EQ(task(other).path, downloads() / "tool (2).zip");
    EXPECT_EQ(call("list_downloads", "{}").value.size(), 2u);
    ASSERT_TRUE(m_state.downloads.cancel(first));
    ASSERT_TRUE(m_state.downloads.cancel(other));
    EXPECT_EQ(m_events.wait_final(first)["state"], "cancelled");
    EXPECT_EQ(m_events.wait_final(other)["state"], "cancelled");

    // After a failure the same link makes a new task that resumes the file.
    drop = true;
    auto broken = started(call("start_custom_download", args));
    EXPECT_NE(broken, first);
    EXPECT_EQ(m_events.wait_final(broken)["state"], "failed");
    drop = false;
    auto resumed = started(call("start_custom_download", args));
    EXPECT_NE(resumed, broken);
    EXPECT_EQ(m_events.wait_final(resumed)["state"], "done");
    EXPECT_EQ(file_summary(downloads() / "tool.zip"), summary(content));
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(call("list_downloads", "{}").value.size(), 4u);
}

// Two direct links whose names are the same: each download keeps its own file, and a file is only
// ever continued by the download it belongs to.
TEST_F(DownloadCommands, TwoLinksOfOneNameNeverShareAFile)
{
    const std::string first_bytes = test_bytes(600 * 1024, 1);
    const std::string second_bytes = test_bytes(900 * 1024, 2);
    std::atomic<bool> drop{true};
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(r.path.starts_with("/a/") ? first_bytes : second_bytes, r);
        if (drop && r.path.starts_with("/a/"))
            reply.drop_after = 200 * 1024;
        return reply;
    });
    auto link_a = dump_compact(Json{{"url", server.url("/a/setup.exe")}});
    auto link_b = dump_compact(Json{{"url", server.url("/b/setup.exe")}});

    auto broken = started(call("start_custom_download", link_a));
    EXPECT_EQ(m_events.wait_final(broken)["state"], "failed");
    auto second = started(call("start_custom_download", link_b));
    EXPECT_EQ(m_events.wait_final(second)["state"], "done") << state_text(second);
    EXPECT_EQ(task(second).path, downloads() / "setup (2).exe");
    EXPECT_EQ(file_summary(downloads() / "setup (2).exe"), summary(second_bytes));
    EXPECT_FALSE(server.requests().back().has_header("Range"));

    drop = false;
    auto resumed = started(call("start_custom_download", link_a));
    EXPECT_EQ(m_events.wait_final(resumed)["state"], "done") << state_text(resumed);
    EXPECT_EQ(task(resumed).path, downloads() / "setup.exe");
    EXPECT_EQ(file_summary(downloads() / "setup.exe"), summary(first_bytes));
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(200 * 1024) + "-");

    // Fetched again, each finished link is its own finished file.
    auto again = started(call("start_custom_download", link_b));
    EXPECT_EQ(m_events.wait_final(again)["state"], "done") << state_text(again);
    EXPECT_EQ(task(again).path, downloads() / "setup (2).exe");
    EXPECT_EQ(file_summary(downloads() / "setup (2).exe"), summary(second_bytes));
}

// A pause keeps what came in; the next start of the same download asks only for the rest.
TEST_F(DownloadCommands, CancelThatKeepsTheFileIsAPause)
{
    const std::string content = test_bytes(2 * 1024 * 1024, 3);
    std::atomic<bool> hold{true};
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        if (hold) {
            reply.declared_length = reply.body.size();
            reply.body.resize(300 * 1024);
            reply.stall_after_body = true;
        }
        return reply;
    });
    auto link = dump_compact(Json{{"url", server.url("/big/tool.zip")}});
    auto file = downloads() / "tool.zip";
    auto paused = started(call("start_custom_download", link));
    ASSERT_TRUE(wait_until([&] {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        return !ec && size >= 64 * 1024;
    })) << "under way";
    EXPECT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", paused}, {"keepFile", "yes"}})).error,
        "invalid args `keepFile` for command `cancel_download`: invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", paused}, {"keepFile", true}})).value, true);
    auto final = m_events.wait_final(paused);
    EXPECT_EQ(final["state"], "cancelled");
    uint64_t kept = final["downloaded"].get<uint64_t>();
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(file_summary(file), summary(content.substr(0, kept)));
    EXPECT_TRUE(load_part_record(file).has_value());

    hold = false;
    auto resumed = started(call("start_custom_download", link));
    EXPECT_NE(resumed, paused);
    EXPECT_EQ(m_events.wait_final(resumed)["state"], "done") << state_text(resumed);
    EXPECT_EQ(server.requests().back().header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(file_summary(file), summary(content));
}

// 取消 after 暂停: the paused task has ended, so its kept file and record go at once.
TEST_F(DownloadCommands, CancelAfterAPauseRemovesTheKeptFile)
{
    const std::string content = test_bytes(2 * 1024 * 1024, 4);
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        reply.declared_length = reply.body.size();
        reply.body.resize(300 * 1024);
        reply.stall_after_body = true;
        return reply;
    });
    auto file = downloads() / "tool.zip";
    auto paused = started(call("start_custom_download", dump_compact(Json{{"url", server.url("/big/tool.zip")}})));
    ASSERT_TRUE(wait_until([&] {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        return !ec && size >= 64 * 1024;
    })) << "under way";
    ASSERT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", paused}, {"keepFile", true}})).value, true);
    ASSERT_EQ(m_events.wait_final(paused)["state"], "cancelled");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", paused}})).value, true);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(part_record_path(file)));
}

// A cancel takes a moment to reach the job; a start of the same link right after it is a new task,
// whose job begins once the cancelled one has removed its file.
TEST_F(DownloadCommands, CancelThenAnImmediateRestartIsANewDownload)
{
    std::string content = test_bytes(1024 * 1024);
    // The first request of each round sends a quarter of the file, then nothing: that download is
    // still running when it is cancelled, however slow the machine.
    std::atomic<bool> stall_next{false};
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        if (stall_next.exchange(false)) {
            reply.declared_length = reply.body.size();
            reply.body.resize(reply.body.size() / 4);
            reply.stall_after_body = true;
        }
        return reply;
    });
    auto args = dump_compact(Json{{"url", server.url("/pkg/tool.zip")}});
    auto file = downloads() / "tool.zip";
    for (int round = 0; round < 3; ++round) {
        stall_next = true;
        auto first = started(call("start_custom_download", args));
        std::error_code ec;
        wait_until([&] { return std::filesystem::file_size(file, ec) > 0; });
        ASSERT_GT(std::filesystem::file_size(file, ec), 0u) << "under way";

        EXPECT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", first}})).value, true);
        auto again = started(call("start_custom_download", args));
        EXPECT_NE(again, first);
        EXPECT_EQ(m_events.wait_final(first)["state"], "cancelled");
        EXPECT_EQ(m_events.wait_final(again)["state"], "done");
        EXPECT_EQ(file_summary(file), summary(content));
        std::filesystem::remove(file);
    }
}

TEST_F(DownloadCommands, TwentyDownloadsAtOnceWithListingsAndCancels)
{
    // The 3 extra bytes keep the size from being a multiple of the 64 KiB block, so the last block
    // is a short one.
    std::string content = test_bytes(1024 * 1024 + 3);
    // Every fourth file is cancelled; its server sends a first block and then holds the rest, so
    // that the download is still running when the cancel comes, however slow the machine.
    auto held = [](const std::filesystem::path& name) {
        // Drops the four letters of "file": "file12" gives 12, which is divisible by 4 and so
        // held. Of the numbers 0 to 19 this picks 0, 4, 8, 12 and 16. A stem shorter than four
        // characters would make substr throw.
        auto digits = name.stem().string().substr(4);
        return !digits.empty() && std::stoi(digits) % 4 == 0;
    };
    TestServer server([&](const RecordedRequest& r) {
        auto reply = serve_content(content, r);
        reply.block = 64 * 1024;
        reply.pause = std::chrono::milliseconds(10);
        if (held(std::filesystem::path(r.path).filename())) {
            reply.declared_length = reply.body.size();
            reply.body.resize(reply.block);
            reply.stall_after_body = true;
        }
        return reply;
    });
    std::vector<std::string> ids;
    std::vector<std::thread> starters;
    std::mutex ids_lock;
    for (int i = 0; i < 20; ++i) {
        // i is captured by copy because the loop changes it while the threads run. The lock is
        // taken only after the start has returned, so the starts themselves can overlap.
        starters.emplace_back([&, i] {
            auto id = started(call("start_custom_download",
                dump_compact(Json{{"url", server.url("/f/file" + std::to_string(i) + ".zip")}})));
            std::lock_guard guard(ids_lock);
            ids.push_back(id);
        });
    }
    // Lists the registry again and again while tasks are being added, run and cancelled.
    std::thread lister([&] {
        for (int i = 0; i < 30; ++i) {
            auto listed = call("list_downloads", "{}");
            EXPECT_TRUE(listed.ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    for (auto& t : starters)
        t.join();
    // unique only finds equal neighbours, so the ids have to be sorted first. Two failed starts
    // would show up here as well, as two empty ids.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "every start has its own task";
    for (auto& id : ids) {
        if (held(task(id).path.filename())) {
            EXPECT_EQ(call("cancel_download", dump_compact(Json{{"downloadId", id}})).value, true);
        }
    }
    lister.join();

    for (size_t i = 0; i < ids.size(); ++i) {
        auto final = m_events.wait_final(ids[i]);
        auto path = task(ids[i]).path;
        if (held(path.filename())) {
            EXPECT_EQ(final["state"], "cancelled") << ids[i];
            // A cancelled download leaves no partial file, unlike a failed one, which keeps it to
            // be resumed.
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(final["state"], "done") << ids[i];
            EXPECT_EQ(file_summary(path), summary(content));
        }
    }
    auto listed = call("list_downloads", "{}").value;
    ASSERT_EQ(listed.size(), 20u);
    // The comparison is strict, so it checks both the descending order and that no id is listed
    // twice.
    for (size_t i = 0; i + 1 < listed.size(); ++i)
        EXPECT_GT(listed[i]["downloadId"].get<std::string>(), listed[i + 1]["downloadId"].get<std::string>());
}

} // namespace velmora::test
