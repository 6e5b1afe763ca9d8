#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velmora::testing {

namespace fs = std::filesystem;

inline std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_all(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A private home for one test: every per-user folder the program reads points inside it, and a
// folder of stand-in programs comes first on PATH.
class TestHome {
public:
    TestHome()
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path()
            / ("velmora-" + std::string(info->test_suite_name()) + "-" + info->name() + "-"
                + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(bin());
        for (const char* name : touched) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        set("HOME", m_root / "home");
        set("APPDATA", m_root / "roaming");
        set("LOCALAPPDATA", m_root / "local");
        set("WINEPREFIX", m_root / "wine");
        set("XDG_DATA_HOME", m_root / "home" / ".local" / "share");
        set("XDG_CONFIG_HOME", m_root / "home" / ".config");
        set("XDG_CACHE_HOME", m_root / "home" / ".cache");
        auto* path = std::getenv("PATH");
        setenv("PATH", (bin().string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    // The environment goes back as it was, PATH included (tests narrow it to see failures to
    // start), so that later tests in the same process find their tools.
    ~TestHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        fs::remove_all(m_root);
    }

    const fs::path& root() const { return m_root; }
    fs::path bin() const { return m_root / "bin"; }
    fs::path wine() const { return m_root / "wine"; }
    fs::path data() const { return m_root / "roaming" / "Velmora"; }
    fs::path log() const { return m_root / "started.log"; }

    // A program on PATH that appends one line per start to log(): its name, then each argument
    // between angle brackets (and the working folder when `with_folder`).
    void stand_in(const std::string& name, int exit_code = 0) const
    {
        auto path = bin() / name;
        write_all(path,
            "#!/bin/sh\n"
            "{ printf '%s' '"
                + name + "'; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; printf '\\n'; } >> '" + log().string()
                + "'\nexit " + std::to_string(exit_code) + "\n");
        fs::permissions(path, fs::perms::owner_all);
    }

    // The started programs' lines, waiting a little for detached ones to have written theirs.
    std::string started(size_t lines = 1) const
    {
        for (int i = 0; i < 200; ++i) {
            auto text = read_all(log());
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines)
                return text;
            usleep(10000);
        }
        return read_all(log());
    }

private:
    static void set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }
    static constexpr const char* touched[] = {
        "HOME", "APPDATA", "LOCALAPPDATA", "WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PATH"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;

    fs::path m_root;
};

} // namespace velmora::testing
