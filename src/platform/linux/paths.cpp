#include "platform/paths.h"

#include <cstdlib>

#include "base/utf8.h"

namespace velmora::platform {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

namespace {

// An XDG base folder: the variable when it holds an absolute path, else HOME + the default.
std::filesystem::path xdg_folder(const char* variable, const char* home_default)
{
    if (auto value = environment(variable); value && !value->empty() && (*value)[0] == '/')
        return *value;
    if (auto home = environment("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / home_default;
    return ".";
}

} // namespace

// APPDATA and LOCALAPPDATA keep their Windows meaning where they are set (tests, Wine-style
// setups); otherwise the freedesktop folders.
std::filesystem::path data_folder()
{
    if (auto appdata = environment("APPDATA"))
        return std::filesystem::path(*appdata) / "Velmora";
    return xdg_folder("XDG_DATA_HOME", ".local/share") / "Velmora";
}

std::filesystem::path download_folder()
{
    if (auto local = environment("LOCALAPPDATA"))
        return std::filesystem::path(*local) / "Velmora" / "downloads";
    return xdg_folder("XDG_CACHE_HOME", ".cache") / "Velmora" / "downloads";
}

std::optional<std::string> system_ca_folder() { return "/etc/ssl/certs"; }

} // namespace velmora::platform
