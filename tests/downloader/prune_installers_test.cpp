#include "downloader/download_fixture.h"
#include "downloader/part_record.h"
#include "downloader/prune_installers.h"
#include "settings/settings.h"

namespace velmora::test {

namespace {

class PruneInstallers : public DownloadTest {
protected:
    // Files written oldest first, each a minute newer than the one before.
    void make_files(const std::vector<std::string>& names)
    {
        auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (auto& name : names) {
            write_file(downloads() / name, name);
            std::filesystem::last_write_time(downloads() / name, when);
            when += std::chrono::minutes(1);
        }
    }

    void keep(uint32_t count)
    {
        Settings settings = load_settings();
        settings.keep_installers = count;
        ASSERT_TRUE(save_settings(settings));
    }

    std::vector<std::string> remaining()
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(downloads()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(PruneInstallers, KeepsTheNewestInstallersAndEveryOtherFile)
{
    keep(2);
    make_files({"a.msi", "b.ZIP", "c.exe", "d.zip", "e.msi", "notes.txt", ".zip", "new.msi"});
    prune_installers(m_state.downloads, downloads() / "new.msi");
    EXPECT_EQ(remaining(), (std::vector<std::string>{".zip", "e.msi", "new.msi", "notes.txt"}));
}

TEST_F(PruneInstallers, ZeroKeepsOneAndTheFinishedFileAlwaysStays)
{
    keep(0);
    make_files({"old.zip", "finished.zip", "newest.exe"});
    prune_installers(m_state.downloads, downloads() / "finished.zip");
    EXPECT_EQ(remaining(), (std::vector<std::string>{"finished.zip", "newest.exe"}));
}

TEST_F(PruneInstallers, FilesOfThisRunsTasksAreSpared)
{
    keep(1);
    make_files({"partial.zip", "failed.msi", "older.exe", "report.txt", "newest.zip"});
    for (auto [id, name] : {std::pair{"a-1", "partial.zip"}, {"a-2", "failed.msi"}}) {
        DownloadTask task;
        task.id = id;
        task.path = downloads() / name;
        task.state = std::string(id) == "a-1" ? TaskState::running : TaskState::failed;
        register_task(m_state.downloads, std::move(task));
    }
    // Pruning runs after a completed download of a text file too.
    prune_installers(m_state.downloads, downloads() / "report.txt");
    EXPECT_EQ(remaining(), (std::vector<std::string>{"failed.msi", "newest.zip", "partial.zip", "report.txt"}));
}

TEST_F(PruneInstallers, NothingInsideAnInstallFolderIsDeleted)
{
    // A portable product unpacked straight into the download folder: its programs are no installers.
    keep(1);
    make_files({"old.zip", "Lumen.exe", "tools/helper.exe", "other.msi", "newest.zip"});
    prune_installers(m_state.downloads, downloads() / "newest.zip", {downloads().string() + "/", ""});
    EXPECT_EQ(remaining(), (std::vector<std::string>{"Lumen.exe", "newest.zip", "old.zip", "other.msi", "tools"}));

    // A folder beside it, or one of the same name's prefix, protects nothing here.
    prune_installers(
        m_state.downloads, downloads() / "newest.zip", {downloads() / "tools", downloads().string() + "-old"});
    EXPECT_EQ(remaining(), (std::vector<std::string>{"newest.zip", "tools"}));
}

TEST_F(PruneInstallers, ACompletedDownloadPrunes)
{
    keep(2);
    make_files({"one.msi", "two.msi", "three.msi", "four.msi", "five.msi"});
    write_file(part_record_path(downloads() / "two.msi"), "{}");
    TestServer server([](const RecordedRequest& r) { return serve_content("installer", r); });
    auto id = start(server.url("/six.msi"), "six.msi");
    EXPECT_EQ(m_events.wait_final(id)["state"], "done");
    m_pool.wait_idle();
    // A file's record goes with it; the finished file keeps its own.
    auto names = remaining();
    EXPECT_EQ(names, (std::vector<std::string>{"five.msi", "six.msi", "six.msi.part.json"}));
}

// The clean-up after every download reads the settings: a folder in their place is read as the
// defaults (keep 2), not as a fault that ends the process under the other running downloads.
TEST_F(PruneInstallers, SettingsThatAreAFolderMeanTheDefaults)
{
    std::filesystem::create_directories(data_dir() / "settings.json");
    make_files({"one.msi", "two.msi", "three.msi"});
    TestServer server([](const RecordedRequest& r) { return serve_content("installer", r); });
    auto id = start(server.url("/four.msi"), "four.msi");
    EXPECT_EQ(m_events.wait_final(id)["state"], "done");
    m_pool.wait_idle();
    EXPECT_EQ(remaining(), (std::vector<std::string>{"four.msi", "four.msi.part.json", "three.msi"}));
}

} // namespace velmora::test
