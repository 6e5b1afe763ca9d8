#pragma once

// A download test's world: per-user folders in a fresh temporary folder, a registry, a task runner
// and a log of the progress events.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "downloader/download_registry.h"
#include "downloader/part_record.h"
#include "downloader/run_download.h"
#include "helpers/temp_home.h"
#include "helpers/test_data.h"
#include "helpers/test_server.h"
#include "settings/data_folders.h"
#include "support/task_threads.h"

namespace velmora::test {

class EventLog {
public:
    void record(std::string_view name, const Json& payload)
    {
        std::lock_guard guard(m_lock);
        if (name == progress_event)
            m_events.push_back(payload);
        m_arrived.notify_all();
    }

    std::vector<Json> of(const std::string& id) const
    {
        std::lock_guard guard(m_lock);
        std::vector<Json> out;
        for (auto& e : m_events) {
            if (e["downloadId"] == id)
                out.push_back(e);
        }
        return out;
    }

    // The task's final event; fails the test after `limit`.
    Json wait_final(const std::string& id, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock guard(m_lock);
        Json found;
        bool seen = m_arrived.wait_for(guard, limit, [&] {
            for (auto& e : m_events) {
                if (e["downloadId"] == id && e["state"] != "running") {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(seen) << "no final event for " << id;
        return found;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Json> m_events;
};

class DownloadTest : public ::testing::Test {
protected:
    void TearDown() override { m_pool.wait_idle(); }

    DownloadContext context()
    {
        return DownloadContext{m_state.downloads,
            [this](std::string_view name, const Json& payload) { m_events.record(name, payload); },
            [this](std::function<void()> job) { m_pool.spawn(std::move(job)); }, {}};
    }

    std::filesystem::path downloads() { return default_download_dir(); }

    // Runs a command as the page does, with this world's registry, events and task runner.
    Answer call(const std::string& name, const Json& args)
    {
        auto ctx = context();
        CommandEnv env{m_state, ctx.emit, ctx.spawn, [](const std::string&) { return std::optional<std::string>(); }};
        return run_command(name, args, env);
    }

    // Registers a task the way the start commands do and starts its job.
    std::string start(const std::string& url, const std::string& file_name,
        std::optional<std::string> sha256 = std::nullopt, uint64_t total = 0)
    {
        DownloadTask task;
        task.product_id = "tool";
        task.channel = "github";
        task.url = url;
        task.path = downloads() / file_name;
        task.sha256 = std::move(sha256);
        task.total = total;
        auto registered = m_state.downloads.join_or_register(std::move(task), "tool-", JoinRunning::same_file);
        auto* fresh = std::get_if<DownloadRegistry::Registered>(&registered);
        EXPECT_TRUE(fresh) << "a task of its own";
        if (!fresh)
            return {};
        std::string id = fresh->record->task.id;
        start_job(context(), fresh->record, fresh->stopping);
        return id;
    }

    // Bytes a download of `url` left in `file_name` earlier, with its record.
    void write_partial(const std::string& file_name, const std::string& bytes, const std::string& url)
    {
        write_file(downloads() / file_name, bytes);
        ASSERT_TRUE(save_part_record(downloads() / file_name, PartRecord{url, 0, {}, {}, {}}));
    }

    DownloadTask task(const std::string& id)
    {
        auto found = find_task(m_state.downloads, id);
        EXPECT_TRUE(found.has_value());
        return found.value_or(DownloadTask{});
    }

    // The record's state as list_downloads shows it, a failure's reason included.
    std::string state_text(const std::string& id) { return task_info(task(id)).state; }

    TempHome m_home;
    AppState m_state;
    TaskThreads m_pool;
    EventLog m_events;
};

// Compares a file with the expected bytes by size and digest, so a failure prints no binary.
inline std::string file_summary(const std::filesystem::path& path)
{
    auto bytes = read_file(path);
    if (!bytes)
        return "(no file)";
    return std::to_string(bytes->size()) + " bytes, sha256 " + sha256_hex(*bytes);
}
inline std::string summary(const std::string& bytes)
{
    return std::to_string(bytes.size()) + " bytes, sha256 " + sha256_hex(bytes);
}

} // namespace velmora::test
