#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "helpers/temp_home.h"
#include "support/json.h"

namespace velmora::test {

// A catalog cache of the program's own form holding products (id, name).
inline void write_catalog_cache(const TempHome& home, const std::vector<std::pair<std::string, std::string>>& products)
{
    Json list = Json::array();
    for (auto& [id, name] : products) {
        Json product = Json::object();
        product["id"] = id;
        product["name"] = name;
        product["family"] = "creation";
        product["tagline"] = "";
        product["description"] = nullptr;
        product["repo"] = nullptr;
        product["icon"] = "/icons/" + id + ".png";
        product["version"] = "1.0.0";
        product["versionSource"] = "官网";
        product["releasedAt"] = nullptr;
        product["official"] = Json{{"kind", "msi"}, {"url", ""}, {"size", nullptr}, {"sha256", nullptr}};
        product["github"] = nullptr;
        list.push_back(product);
    }
    Json cache = Json::object();
    cache["fetchedAt"] = "2026-01-01T00:00:00Z";
    cache["fetchedAtEpoch"] = 1767225600;
    cache["catalog"] = Json{{"updatedAt", "2026-01-01T00:00:00Z"}, {"offline", false}, {"products", list}};
    write_file(home.data_folder() / "catalog.cache.json", dump_indented(cache));
}

// One uninstall subkey of a Wine registry file; values are written as Wine writes REG_SZ.
struct RegKey {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

inline std::string wine_escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

inline std::string key_sections(const std::string& parent, const std::vector<RegKey>& keys)
{
    std::string out;
    for (auto& key : keys) {
        std::string path = parent + "\\" + key.name;
        std::string escaped;
        for (char c : path)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        out += "[" + escaped + "] 1700000000\n#time=1da0000000000000\n";
        for (auto& [name, value] : key.values)
            out += "\"" + wine_escape(name) + "\"=\"" + wine_escape(value) + "\"\n";
        out += "\n";
    }
    return out;
}

inline const std::string registry_header
    = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
inline const std::string uninstall_parent = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::string uninstall_parent_32 = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

inline void write_user_reg(const TempHome& home, const std::vector<RegKey>& keys)
{
    write_file(home.wine_prefix() / "user.reg", registry_header + key_sections(uninstall_parent, keys));
}

inline void write_system_reg(
    const TempHome& home, const std::vector<RegKey>& keys64, const std::vector<RegKey>& keys32 = {})
{
    write_file(home.wine_prefix() / "system.reg",
        registry_header + key_sections(uninstall_parent, keys64) + key_sections(uninstall_parent_32, keys32));
}

// Runs a command exactly as the page does: name and argument object; the answer as compact JSON
// or "error: " and the error text.
inline std::string call_with(AppState& state, const std::string& name, const Json& args)
{
    CommandEnv env{state, {}, {}, {}};
    auto answer = run_command(name, args, env);
    return answer.ok ? dump_compact(answer.value) : "error: " + answer.error;
}

// The same with a state of its own.
inline std::string call(const std::string& name, const Json& args = Json::object())
{
    AppState state;
    return call_with(state, name, args);
}

} // namespace velmora::test
