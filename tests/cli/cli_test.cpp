#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct ProcessRun {
    int exit_code;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::temp_directory_path()
            / (std::string("velmora-cli-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs the real program with its per-user folders in the test's own folder.
    ProcessRun velmora(const std::string& args, const std::string& input = "")
    {
        auto err = m_home / "stderr";
        auto in = m_home / "stdin";
        std::ofstream(in, std::ios::binary) << input;
        std::string command = "APPDATA=" + quoted((m_home / "roaming").string())
            + " LOCALAPPDATA=" + quoted((m_home / "local").string()) + " " + VELMORA_BINARY + " " + args + " <"
            + quoted(in.string()) + " 2>" + quoted(err.string());
        ProcessRun run{};
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            run.out.append(buffer.data(), n);
        int status = pclose(pipe);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = slurp(err);
        return run;
    }

    fs::path m_home;
};

TEST_F(CommandLine, VersionAndCallContract)
{
    auto version = velmora("--version");
    EXPECT_EQ(version.out, "Velmora 1.0.0\n");

    auto settings = velmora("call get_settings");
    EXPECT_EQ(settings.exit_code, 0);
    EXPECT_EQ(settings.out.rfind("{\"autoCheck\":true,\"defaultChannel\":\"official\",\"downloadDir\":", 0), 0u);
    EXPECT_EQ(settings.out.back(), '\n');
    EXPECT_EQ(std::count(settings.out.begin(), settings.out.end(), '\n'), 1);

    auto missing = velmora("call fetch_catalog '{}'");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "command fetch_catalog missing required key force\n");

    auto unknown = velmora("call nope");
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "Command nope not found\n");

    for (const char* bad : {"call get_settings '[1]'", "call get_settings 'nope'", "call"})
        EXPECT_EQ(velmora(bad).exit_code, 2) << bad;
}

TEST_F(CommandLine, SetSettingsLeavesTheDocument)
{
    auto run = velmora(R"(call set_settings '{"settings":{"theme":"dark"}}')");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto text = slurp(m_home / "roaming" / "Velmora" / "settings.json");
    EXPECT_EQ(text.rfind("{\n  \"schemaVersion\": 1,\n  \"autoCheck\": true,", 0), 0u);
    EXPECT_NE(text.find("\n  \"theme\": \"dark\"\n}"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

TEST_F(CommandLine, BridgeSpeaksJsonLines)
{
    // The answers come in completion order; end of input ends the process, so the last request is
    // a slow-free one whose answer is awaited by reading until both lines have arrived.
    auto run = velmora("bridge", "{\"id\":7,\"cmd\":\"nope\"}\n[1]\n{\"id\":\"s\"}\nnot json\n");
    EXPECT_NE(run.out.find("{\"id\":null,\"err\":\"invalid request\"}\n"), std::string::npos);
    EXPECT_NE(run.out.find("{\"id\":\"s\",\"err\":\"invalid request\"}\n"), std::string::npos);
    EXPECT_EQ(run.exit_code, 0);
    // Nothing was created: the data folder appears with the first command that needs it.
    EXPECT_FALSE(fs::exists(m_home / "roaming" / "Velmora" / "settings.json"));
}

TEST_F(CommandLine, FrontEndsLoadNoToolkit)
{
    // GTK and WebKit come with the window's module only: the command-line front ends start without
    // a display, in a fraction of the memory and time. The dynamic loader lists what it loads.
    auto trace = m_home / "loaded";
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", trace.c_str(), 1);
    auto call = velmora("call get_settings");
    auto bridge = velmora("bridge", "{\"id\":1,\"cmd\":\"nope\"}\n");
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    EXPECT_EQ(call.exit_code, 0);
    EXPECT_EQ(bridge.exit_code, 0);
    std::string loaded;
    for (auto& entry : fs::directory_iterator(m_home))
        if (entry.path().filename().string().starts_with("loaded."))
            loaded += slurp(entry.path());
    EXPECT_NE(loaded.find("libcurl"), std::string::npos); // the trace is there
    EXPECT_EQ(loaded.find("libgtk-3"), std::string::npos);
    EXPECT_EQ(loaded.find("libwebkit2gtk"), std::string::npos);
}

} // namespace
