#include "helpers/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmora::test {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str()))
        m_previous = old;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::filesystem::path make_temp_folder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return std::filesystem::path(buffer.data());
}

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
    static_assert(std::size(folders) == std::size(decltype(m_env){}));
    size_t i = 0;
    for (auto& [name, folder] : folders) {
        std::filesystem::create_directories(folder);
        m_env[i++].emplace(name, folder.string());
    }
}

TempHome::~TempHome()
{
    for (auto& env : m_env)
        env.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

TempFolder::TempFolder() : m_path(make_temp_folder()) { }

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace velmora::test
