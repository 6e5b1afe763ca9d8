#include "helpers/temp_home.h"
#include "helpers/wait_until.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <type_traits>

namespace velmora::test {

TempHome::TempHome() : m_root(make_temp_folder("velmora-home-"))
{
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", m_root},
        {"APPDATA", appdata()},
        {"LOCALAPPDATA", local_appdata()},
        {"WINEPREFIX", wine_prefix()},
        {"XDG_DATA_HOME", m_root / ".local" / "share"},
        {"XDG_CONFIG_HOME", m_root / ".config"},
        {"XDG_CACHE_HOME", m_root / ".cache"},
        {"XDG_STATE_HOME", m_root / ".local" / "state"},
    };
    // Eight folders plus PATH fill the nine slots; a folder added without room for it stops the
    // build instead of running past the array.
    static_assert(std::size(folders) + 1 == std::extent_v<decltype(m_env)>);
    size_t i = 0;
    for (auto& [name, folder] : folders) {
        std::filesystem::create_directories(folder);
        m_env[i++].emplace(name, folder.string());
    }
    std::filesystem::create_directories(bin());
    const char* path = std::getenv("PATH");
    m_env[i].emplace("PATH", bin().string() + path_list_separator + (path ? path : "/usr/bin:/bin"));
}

TempHome::~TempHome()
{
    // Members are destroyed after this body, so the variables are put back here, before the folder
    // they point to is gone.
    for (auto& env : m_env)
        env.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void TempHome::stand_in(const std::string& name, int exit_code) const
{
    // Started as tool a "b c", the script logs: tool <a> <b c>. The name goes inside single
    // quotes, so it must not contain one.
    write_script(bin() / name,
        "{ printf '%s' '" + name
            + "'; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; "
              "[ -n \"${VELMORA_COMMAND_LINE+set}\" ] && printf ' VELMORA_COMMAND_LINE=<%s>' "
              "\"$VELMORA_COMMAND_LINE\"; "
              "printf '\\n'; } >> '"
            + start_log().string() + "'\nexit " + std::to_string(exit_code) + "\n");
}

std::string TempHome::started(size_t lines) const
{
    std::string text;
    wait_until([&] {
        text = read_file(start_log()).value_or("");
        return size_t(std::count(text.begin(), text.end(), '\n')) >= lines;
    });
    return text;
}

} // namespace velmora::test
