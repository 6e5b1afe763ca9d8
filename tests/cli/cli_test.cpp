#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "helpers/child_process.h"
#include "helpers/scoped_env.h"
#include "helpers/temp_home.h"
#include "helpers/test_server.h"

namespace fs = std::filesystem;
using velmora::test::run_velmora;

namespace {

// The real program runs with its per-user folders in the test's own folder.
class CommandLine : public ::testing::Test {
protected:
    velmora::test::TempHome m_home;
};

TEST_F(CommandLine, VersionAndCallContract)
{
    auto version = run_velmora({"--version"});
    EXPECT_EQ(version.out, "Velmora 1.0.0\n");

    auto settings = run_velmora({"call", "get_settings"});
    EXPECT_EQ(settings.exit_code, 0);
    EXPECT_EQ(settings.out.rfind("{\"autoCheck\":true,\"defaultChannel\":\"official\",\"downloadDir\":", 0), 0u);
    EXPECT_EQ(settings.out.back(), '\n');
    EXPECT_EQ(std::count(settings.out.begin(), settings.out.end(), '\n'), 1);

    auto missing = run_velmora({"call", "fetch_catalog", "{}"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "command fetch_catalog missing required key force\n");

    auto unknown = run_velmora({"call", "nope"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "Command nope not found\n");

    for (auto bad : std::vector<std::vector<std::string>>{
             {"call", "get_settings", "[1]"}, {"call", "get_settings", "nope"}, {"call"}})
        EXPECT_EQ(run_velmora(bad).exit_code, 2) << testing::PrintToString(bad);
}

TEST_F(CommandLine, FollowSaysWhyTheDownloadFailed)
{
    velmora::test::TestServer site; // unknown paths get 404
    auto run
        = run_velmora({"call", "start_custom_download", "{\"url\":\"" + site.url("/gone.zip") + "\"}", "--follow"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out; // the id, the final event
    EXPECT_NE(run.out.find(R"("state":"failed","errorKind":"http","httpStatus":404})"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "服务器返回 HTTP 404，请稍后重试\n");
}

TEST_F(CommandLine, SetSettingsLeavesTheDocument)
{
    auto run = run_velmora({"call", "set_settings", R"({"settings":{"theme":"dark"}})"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto text = velmora::test::read_file(m_home.data_folder() / "settings.json").value_or("");
    EXPECT_EQ(text.rfind("{\n  \"schemaVersion\": 1,\n  \"autoCheck\": true,", 0), 0u);
    EXPECT_NE(text.find("\n  \"theme\": \"dark\"\n}"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

TEST_F(CommandLine, BridgeSpeaksJsonLines)
{
    // The answers come in completion order; end of input ends the process, so the last request is
    // a slow-free one whose answer is awaited by reading until both lines have arrived.
    auto run = run_velmora({"bridge"}, "{\"id\":7,\"cmd\":\"nope\"}\n[1]\n{\"id\":\"s\"}\nnot json\n");
    EXPECT_NE(run.out.find("{\"id\":null,\"err\":\"invalid request\"}\n"), std::string::npos);
    EXPECT_NE(run.out.find("{\"id\":\"s\",\"err\":\"invalid request\"}\n"), std::string::npos);
    EXPECT_EQ(run.exit_code, 0);
    // Nothing was created: the data folder appears with the first command that needs it.
    EXPECT_FALSE(fs::exists(m_home.data_folder() / "settings.json"));
}

TEST_F(CommandLine, FrontEndsLoadNoToolkit)
{
    // GTK and WebKit come with the window's module only: the command-line front ends start without
    // a display, in a fraction of the memory and time. The dynamic loader lists what it loads.
    auto trace = m_home.root() / "loaded";
    velmora::test::ChildResult call, bridge;
    {
        velmora::test::ScopedEnv debug("LD_DEBUG", "files");
        velmora::test::ScopedEnv output("LD_DEBUG_OUTPUT", trace.string());
        call = run_velmora({"call", "get_settings"});
        bridge = run_velmora({"bridge"}, "{\"id\":1,\"cmd\":\"nope\"}\n");
    }
    EXPECT_EQ(call.exit_code, 0);
    EXPECT_EQ(bridge.exit_code, 0);
    std::string loaded;
    for (auto& entry : fs::directory_iterator(m_home.root()))
        if (entry.path().filename().string().starts_with("loaded."))
            loaded += velmora::test::read_file(entry.path()).value_or("");
    EXPECT_NE(loaded.find("libcurl"), std::string::npos); // the trace is there
    EXPECT_EQ(loaded.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(loaded.find("libwebkit2gtk"), std::string::npos);
}

} // namespace
