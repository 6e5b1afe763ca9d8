#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "commands/command_schema.h"
#include "commands/command_table.h"
#include "downloader/download_events.h"
#include "downloader/download_registry.h"
#include "downloader/start_download.h"
#include "github_fix/address_probe.h"
#include "github_fix/hosts_repair.h"
#include "helpers/child_process.h"
#include "helpers/temp_home.h"
#include "local/installed_apps.h"
#include "local/local_fixture.h"
#include "local/shortcuts.h"
#include "settings/settings.h"
#include "zip/zip_test_support.h"

namespace velmora::test {
namespace {

const Json& schema()
{
    static const Json value = command_schema();
    return value;
}

const Json* record(std::string_view name)
{
    for (auto& r : schema()["records"]) {
        if (r["name"] == name)
            return &r;
    }
    return nullptr;
}

std::vector<std::string> alternatives(std::string_view type)
{
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        size_t bar = type.find(" | ", start);
        out.emplace_back(type.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return out;
        start = bar + 3;
    }
}

// Why `value` does not fit the schema's `type`, or "" when it does.
std::string misfit(const Json& value, std::string_view type, const std::string& where);

std::string record_misfit(const Json& value, const Json& shape, const std::string& where)
{
    if (!value.is_object())
        return where + " is not an object";
    std::vector<std::string> written, declared;
    for (auto& [key, member] : value.items())
        written.push_back(key);
    for (auto& member : shape["members"]) {
        auto key = member["key"].get<std::string>();
        auto it = value.find(key);
        if (it == value.end()) {
            if (member["required"].get<bool>())
                return where + " lacks " + key;
            continue;
        }
        declared.push_back(key);
        if (auto why = misfit(*it, member["type"].get<std::string>(), where + "." + key); !why.empty())
            return why;
    }
    if (written != declared)
        return where + " writes " + dump_compact(Json(written)) + ", the schema declares "
            + dump_compact(Json(declared));
    return "";
}

std::string misfit(const Json& value, std::string_view type, const std::string& where)
{
    std::string why_not = where + " = " + dump_compact(value) + " is not " + std::string(type);
    for (auto& alternative : alternatives(type)) {
        std::string_view a = alternative;
        bool fits = false;
        if (a == "null")
            fits = value.is_null();
        else if (a == "string")
            fits = value.is_string();
        else if (a == "number")
            fits = value.is_number();
        else if (a == "boolean")
            fits = value.is_boolean();
        else if (a == "true")
            fits = value == Json(true);
        else if (a.front() == '"')
            fits = value == parse_json(a).value_or(Json());
        else if (a.ends_with("[]")) {
            fits = value.is_array();
            for (size_t i = 0; fits && i < value.size(); ++i) {
                auto why = misfit(value[i], a.substr(0, a.size() - 2), where + "[" + std::to_string(i) + "]");
                if (!why.empty()) {
                    why_not = why;
                    fits = false;
                }
            }
        } else if (const Json* shape = record(a)) {
            auto why = record_misfit(value, *shape, where);
            fits = why.empty();
            if (!fits && value.is_object())
                why_not = why;
        } else {
            return where + ": the schema names " + alternative + ", which it does not declare";
        }
        if (fits)
            return "";
    }
    return why_not;
}

Product product(bool full)
{
    Product p;
    p.id = "velmora-notes";
    p.name = "笔记";
    p.family = "Liros";
    p.tagline = "记下来";
    p.icon = "notes.png";
    p.version = "1.2.0";
    p.official = {"msi", "https://example.test/notes.msi", std::nullopt, std::nullopt};
    if (full) {
        p.description = "说明";
        p.repo = "liros/notes";
        p.version_source = VersionSource::GitHub;
        p.released_at = "2026-01-02T03:04:05Z";
        p.official.size = 10;
        p.official.sha256 = std::string(64, 'a');
        p.github = ProductChannel{"portable", "https://example.test/notes.zip", 20, std::nullopt};
    }
    return p;
}

// The installed list of a portable install Velmora unpacked, asked with checkRunning: the
// members the command adds beside the record's own.
Json unpacked_install_list(const TempHome& home)
{
    write_catalog_cache(home, {{"fooedit", "Foo Editor"}});
    ziptest::ZipWriter writer;
    writer.add(ziptest::ZipWriter::stored("fooedit.exe", "MZ program"));
    auto package = home.download_folder() / "fooedit-1.0.zip";
    std::filesystem::create_directories(package.parent_path());
    writer.write(package);
    AppState state;
    DownloadTask task;
    task.id = "fooedit-1";
    task.product_id = "fooedit";
    task.channel = "github";
    task.path = package;
    task.state = TaskState::done;
    register_task(state.downloads, task);
    auto target = (home.root() / "apps" / "Foo").string();
    EXPECT_EQ(call_with(state, "extract_portable", {{"downloadId", "fooedit-1"}, {"targetDir", target}}), "true");
    return parse_json(call("list_installed", {{"checkRunning", true}})).value_or(Json());
}

// Every record the schema declares, as its encoder writes it: members, their order and types,
// with optional members both present and null.
TEST(CommandSchema, RecordsAreWhatTheEncodersWrite)
{
    struct Sample {
        const char* type;
        Json value;
    };
    TempHome home;
    Json installed = unpacked_install_list(home);
    ASSERT_TRUE(installed.is_array() && !installed.empty() && installed[0].contains("unpacked")
        && installed[0].contains("running"))
        << installed;
    DownloadTaskInfo failed_info;
    failed_info.download_id = "custom-1";
    failed_info.state = "failed:HTTP 404";
    failed_info.failure = http_error(404);
    DownloadTaskInfo verified_info;
    verified_info.state = "done";
    verified_info.verified = true;
    DownloadProgress verified{"custom-1", 2, 2, 0, TaskState::done};
    verified.verified = true;
    DownloadProgress lost{"custom-1", 1, 2, 0, TaskState::failed};
    lost.failure = network_error(NetworkCause::timeout);
    GithubFixStatus applied{true, "140.82.112.3", "/etc/hosts"};
    Settings limited;
    limited.speed_limit = 1024;
    std::vector<Sample> samples = {
        {"Catalog", encode_catalog(Catalog{"2026-01-02T03:04:05Z", true, {product(true), product(false)}})},
        {"InstalledApp[]",
            Json::array({encode_installed_app(
                             {"velmora-notes", "1.0.0", "C:/a", "C:/a/n.exe", "C:/a/u.exe", "velmora"}),
                encode_installed_app({"velmora-notes", "", std::nullopt, std::nullopt, std::nullopt, "registry"})})},
        {"InstalledApp[]", installed},
        // As tests/local/launching_test.cpp sees install_msi send it.
        {"InstallEnded", *parse_json(R"({"downloadId":"fooedit-1","exitCode":7})")},
        {"StartDownloadResult", encode_start_result({"custom-1"})},
        {"DownloadTaskInfo[]", Json::array({encode_task_info(failed_info), encode_task_info(verified_info)})},
        {"DownloadProgress[]",
            Json::array({encode_progress({"custom-1", 1, 2, 0.5, TaskState::running}), encode_progress(verified),
                encode_progress(lost)})},
        {"ShortcutResult", encode_shortcut_result({true, false, false, {"未保存"}})},
        {"IpProbe", to_json(IpProbe{"140.82.112.3", 12, "系统 DNS"})},
        {"GithubFixStatus[]",
            Json::array({to_json(applied), to_json(GithubFixStatus{false, std::nullopt, "/etc/hosts"})})},
        {"Settings[]", Json::array({encode_settings(Settings{}), encode_settings(limited)})},
    };
    for (auto& sample : samples)
        EXPECT_EQ(misfit(sample.value, sample.type, sample.type), "");

    // Each record has its sample above.
    for (auto& r : schema()["records"]) {
        auto name = r["name"].get<std::string>();
        bool sampled = false;
        for (auto& sample : samples)
            sampled = sampled || std::string_view(sample.type).starts_with(name) || name == "Product"
                || name == "ProductChannel" || name == "UnpackedFiles";
        EXPECT_TRUE(sampled) << name;
    }
}

// Every type a command, an argument or an event names is declared, and the table is the one the
// dispatcher runs.
TEST(CommandSchema, NamesOnlyDeclaredTypesAndEveryCommand)
{
    auto declared = [](const std::string& type) {
        for (auto& a : alternatives(type)) {
            std::string_view name = a.ends_with("[]") ? std::string_view(a).substr(0, a.size() - 2) : a;
            bool known = name == "null" || name == "string" || name == "number" || name == "boolean" || name == "true"
                || name.front() == '"' || record(name);
            if (!known)
                return false;
        }
        return true;
    };
    ASSERT_EQ(schema()["commands"].size(), command_table().size());
    size_t i = 0;
    for (auto& command : schema()["commands"]) {
        auto& spec = command_table()[i++];
        EXPECT_EQ(command["name"], spec.name);
        EXPECT_TRUE(declared(command["result"].get<std::string>())) << spec.name;
        ASSERT_EQ(command["args"].size(), spec.args.size()) << spec.name;
        for (auto& arg : command["args"])
            EXPECT_TRUE(declared(arg["type"].get<std::string>())) << spec.name;
    }
    for (auto& event : schema()["events"])
        EXPECT_TRUE(declared(event["payload"].get<std::string>())) << event["name"];
}

TEST(CommandSchema, PrintedByTheProgram)
{
    auto run = run_velmora({"--schema"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(parse_json(run.out).value_or(Json()), schema());
    EXPECT_EQ(run.err, "");
}

} // namespace
} // namespace velmora::test
