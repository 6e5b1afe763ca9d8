#include "commands/command_schema.h"

#include <limits>
#include <string>
#include <vector>

#include "base/error_cause.h"
#include "catalog/catalog.h"
#include "commands/command_table.h"
#include "downloader/download_events.h"
#include "downloader/download_settings.h"
#include "downloader/download_task.h"
#include "local/launching.h"
#include "settings/build_settings.h"
#include "settings/settings.h"

namespace velmora {

namespace {

struct Member {
    const char* key;
    std::string type;
    // False for a member written only in some cases (and then never null).
    bool required = true;
};

struct Record {
    const char* name;
    std::vector<Member> members;
};

std::string literal(std::string_view text) { return dump_compact(Json(std::string(text))); }

// The alternatives an enumeration's encoder writes.
template<typename Enum, typename Name> std::string one_of(std::initializer_list<Enum> values, Name name)
{
    std::string type;
    for (Enum value : values) {
        if (!type.empty())
            type += " | ";
        type += literal(name(value));
    }
    return type;
}

const char* arg_type(const ArgSpec& arg)
{
    if (arg.record)
        return arg.record;
    switch (arg.type) {
    case ArgType::boolean:
        return "boolean";
    case ArgType::string:
        return "string";
    case ArgType::object:
        return "object";
    }
    return "object";
}

// The records of the command results and event payloads, members in the order the encoders write
// them (tests/commands checks each against its encoder).
std::vector<Record> records()
{
    std::string version_source
        = one_of({VersionSource::Official, VersionSource::GitHub}, [](auto s) { return version_source_text(s); });
    std::string progress_state = one_of({TaskState::running, TaskState::done, TaskState::failed, TaskState::cancelled},
        [](auto s) { return task_state_name(s); });
    std::string error_kind
        = one_of({ErrorKind::http, ErrorKind::network, ErrorKind::disk_full, ErrorKind::digest, ErrorKind::cancelled,
                     ErrorKind::file, ErrorKind::server, ErrorKind::in_use, ErrorKind::internal},
            [](auto k) { return error_kind_name(k); });
    std::string network_cause = one_of({NetworkCause::other, NetworkCause::name_lookup, NetworkCause::refused,
                                           NetworkCause::timeout, NetworkCause::tls, NetworkCause::reset},
        [](auto c) { return network_cause_name(c); });
    // A failed task's kind, with the HTTP status or the network cause; `verified` for a done task
    // whose SHA-256 was checked.
    std::vector<Member> failure_and_check = {{"errorKind", error_kind, false}, {"httpStatus", "number", false},
        {"networkCause", network_cause, false}, {"verified", "true", false}};
    auto with_failure = [&](std::vector<Member> members) {
        members.insert(members.end(), failure_and_check.begin(), failure_and_check.end());
        return members;
    };
    return {
        {"ProductChannel",
            {{"kind", "string"}, {"url", "string"}, {"size", "number | null"}, {"sha256", "string | null"}}},
        {"Product",
            {{"id", "string"}, {"name", "string"}, {"family", "string"}, {"tagline", "string"},
                {"description", "string | null"}, {"repo", "string | null"}, {"icon", "string"}, {"version", "string"},
                {"versionSource", version_source}, {"releasedAt", "string | null"}, {"official", "ProductChannel"},
                {"github", "ProductChannel | null"}}},
        {"Catalog", {{"updatedAt", "string"}, {"offline", "boolean"}, {"products", "Product[]"}}},
        // `unpacked` for a portable install Velmora unpacked; `running` when asked with checkRunning.
        {"InstalledApp",
            {{"productId", "string"}, {"version", "string"}, {"installLocation", "string | null"},
                {"executable", "string | null"}, {"uninstallString", "string | null"}, {"source", "string"},
                {"unpacked", "UnpackedFiles", false}, {"running", "boolean", false}}},
        {"UnpackedFiles", {{"files", "number"}, {"bytes", "number"}, {"shortcuts", "number"}}},
        {"StartDownloadResult", {{"downloadId", "string"}}},
        // `state` is a progress state, or "failed:" and the reason.
        {"DownloadTaskInfo",
            with_failure({{"downloadId", "string"}, {"url", "string"}, {"fileName", "string"}, {"state", "string"},
                {"downloaded", "number"}, {"total", "number"}, {"path", "string"}})},
        {"DownloadProgress",
            with_failure({{"downloadId", "string"}, {"downloaded", "number"}, {"total", "number"}, {"speed", "number"},
                {"state", progress_state}})},
        {"ShortcutResult",
            {{"startMenu", "boolean"}, {"desktop", "boolean"}, {"taskbar", "boolean"}, {"messages", "string[]"}}},
        {"IpProbe", {{"ip", "string"}, {"latencyMs", "number"}, {"source", "string"}}},
        {"GithubFixStatus", {{"applied", "boolean"}, {"ip", "string | null"}, {"hostsPath", "string"}}},
        {"InstallEnded", {{"downloadId", "string"}, {"exitCode", "number"}}},
    };
}

struct Event {
    const char* name;
    const char* payload;
};

const Event events[] = {
    {progress_event, "DownloadProgress"},
    {installer_ended_event, "InstallEnded"},
};

Json member_json(const char* key, const std::string& type, bool required)
{
    return Json{{"key", key}, {"type", type}, {"required", required}};
}

template<typename Count> void add_limits(Json& out)
{
    out["minimum"] = 0;
    out["maximum"] = std::numeric_limits<Count>::max();
}

// Each member with its JSON type, its default and, for numbers, the range the decoder accepts.
Json settings_schema()
{
    const Settings defaults;
    Json encoded = encode_settings(defaults);
    Json out = Json::array();
    for (auto& m : settings_members()) {
        Json member = Json::object();
        member["key"] = m.key;
        std::visit(
            [&]<typename Field>(Field Settings::*) {
                if constexpr (std::is_same_v<Field, bool>) {
                    member["type"] = "boolean";
                } else if constexpr (std::is_same_v<Field, std::string>) {
                    member["type"] = "string";
                } else if constexpr (std::is_same_v<Field, std::optional<uint64_t>>) {
                    member["type"] = "number | null";
                    add_limits<uint64_t>(member);
                } else {
                    member["type"] = "number";
                    add_limits<Field>(member);
                }
            },
            m.field);
        member["default"] = encoded[m.key];
        out.push_back(std::move(member));
    }
    for (auto& member : out) {
        // The platform's download folder, made on first use: not a fixed text.
        if (member["key"] == "downloadDir")
            member["default"] = nullptr;
        // Any count is kept; a download opens between these many connections.
        if (member["key"] == "maxConnections") {
            Settings fewest, most;
            fewest.max_connections = 0;
            most.max_connections = std::numeric_limits<uint8_t>::max();
            member["used"] = Json{{"minimum", download_connections(fewest)}, {"maximum", download_connections(most)}};
        }
    }
    return out;
}

} // namespace

Json command_schema()
{
    Json commands = Json::array();
    for (auto& spec : command_table()) {
        Json args = Json::array();
        for (auto& arg : spec.args)
            args.push_back(member_json(arg.key, arg_type(arg), arg.required));
        commands.push_back(Json{{"name", spec.name}, {"args", std::move(args)}, {"result", spec.result}});
    }
    Json settings = settings_schema();
    Json record_list = Json::array();
    std::vector<Record> all = records();
    Record settings_record{"Settings", {}};
    for (auto& member : settings)
        settings_record.members.push_back({member["key"].get_ref<const std::string&>().c_str(), member["type"]});
    all.push_back(std::move(settings_record));
    for (auto& record : all) {
        Json members = Json::array();
        for (auto& m : record.members)
            members.push_back(member_json(m.key, m.type, m.required));
        record_list.push_back(Json{{"name", record.name}, {"members", std::move(members)}});
    }
    Json event_list = Json::array();
    for (auto& event : events)
        event_list.push_back(Json{{"name", event.name}, {"payload", event.payload}});

    Json out = Json::object();
    out["version"] = build::version;
    out["commands"] = std::move(commands);
    out["records"] = std::move(record_list);
    out["settings"] = std::move(settings);
    out["events"] = std::move(event_list);
    return out;
}

} // namespace velmora
