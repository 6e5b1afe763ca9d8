/*
 * Converts the program's settings to and from JSON and keeps them in a file in the data folder.
 * Loading goes through read_settings_file to decode_settings, and falls back to decoding an empty
 * object, so defaults come from one place. Saving first tries to read the present file, because
 * one that does not decode is handed to keep_unreadable_copy before it is replaced.
 */
#include "settings/settings.h"
#include "platform/path_text.h"

#include "base/texts.h"
#include "settings/data_folders.h"
#include "support/json_file.h"

namespace velmora {

namespace {

constexpr const char* settings_file_name = "settings.json";

// The member, when present; null is present too and only a nullable member accepts it.
const Json* present(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Reads one member; keeps the default when the member is absent.
template<typename Check, typename Assign>
std::optional<std::string> decode_member(const Json& object, const char* key, Check check, Assign assign)
{
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    // The check comes before the assignment, so assign may convert the value without testing its
    // type again.
    if (auto error = check(*value))
        return std::string(*error);
    assign(*value);
    return std::nullopt;
}

} // namespace

tl::expected<Settings, std::string> decode_settings(const Json& object)
{
    if (auto error = check_object(object, "struct Settings"))
        return tl::unexpected(*error);
    Settings s;
    std::optional<std::string> error;
    // All steps run but the first error is kept: with both autoCheck and theme wrong, the caller
    // hears about autoCheck.
    auto step = [&](std::optional<std::string> e) {
        if (!error && e)
            error = std::move(e);
    };
    step(decode_member(object, "autoCheck", check_bool, [&](const Json& v) { s.auto_check = v.get<bool>(); }));
    step(decode_member(
        object, "defaultChannel", check_string, [&](const Json& v) { s.default_channel = v.get<std::string>(); }));
    step(decode_member(
        object, "downloadDir", check_string, [&](const Json& v) { s.download_dir = v.get<std::string>(); }));
    step(decode_member(
        object, "keepInstallers", [](const Json& v) { return check_unsigned(v, 32); },
        [&](const Json& v) { s.keep_installers = v.get<uint32_t>(); }));
    // The 8-bit check makes the narrowing cast lossless: 300 is refused, not wrapped to 44.
    step(decode_member(
        object, "maxConnections", [](const Json& v) { return check_unsigned(v, 8); },
        [&](const Json& v) { s.max_connections = uint8_t(v.get<uint32_t>()); }));
    // Null must be let through before check_unsigned sees it; it means no limit.
    step(decode_member(
        object, "speedLimit", [](const Json& v) { return v.is_null() ? std::nullopt : check_unsigned(v, 64); },
        [&](const Json& v) { s.speed_limit = v.is_null() ? std::nullopt : std::optional(v.get<uint64_t>()); }));
    step(decode_member(object, "theme", check_string, [&](const Json& v) { s.theme = v.get<std::string>(); }));
    if (error)
        return tl::unexpected(*error);
    // Asked for only when the member is absent, because default_download_dir also creates the
    // folder. A present but empty string stays empty.
    if (!present(object, "downloadDir"))
        s.download_dir = platform::path_text(default_download_dir());
    return s;
}

Json encode_settings(const Settings& s)
{
    Json out = Json::object();
    out["autoCheck"] = s.auto_check;
    out["defaultChannel"] = s.default_channel;
    out["downloadDir"] = s.download_dir;
    out["keepInstallers"] = s.keep_installers;
    out["maxConnections"] = s.max_connections;
    out["speedLimit"] = nullable(s.speed_limit);
    out["theme"] = s.theme;
    return out;
}

std::filesystem::path settings_path() { return data_dir() / settings_file_name; }

namespace {

// The settings the file holds; nothing when it is missing or cannot be read as settings.
std::optional<Settings> read_settings_file()
{
    if (auto file = read_json_file(settings_path()); file && file->is_object()) {
        // check_unsigned returns an error or nothing, so the schema passes when it is absent or
        // any unsigned 32-bit number; its value is not compared. With a string there, the file
        // counts as unreadable.
        if (auto schema = present(*file, "schemaVersion"); !schema || !check_unsigned(*schema, 32)) {
            if (auto decoded = decode_settings(*file))
                return *decoded;
        }
    }
    return std::nullopt;
}

} // namespace

Settings load_settings()
{
    if (auto settings = read_settings_file())
        return *settings;
    auto defaults = decode_settings(Json::object());
    // An empty object has no member that could fail its check, so decoding it must succeed.
    VERIFY(defaults.has_value());
    return *defaults;
}

Result<void> save_settings(const Settings& settings)
{
    auto path = settings_path();
    // data_dir ignores a failure to create the folder; creating it again here returns that error
    // to the caller.
    TRY(create_folder(path.parent_path()));
    // This must come before the write, which replaces the old content. A missing file takes this
    // branch too.
    if (!read_settings_file())
        keep_unreadable_copy(path);
    // The object is built anew, so members that Settings does not know are not carried over from
    // the old file.
    Json file = Json::object();
    file["schemaVersion"] = 1;
    Json members = encode_settings(settings);
    for (auto& [key, value] : members.items())
        file[key] = value;
    return write_json_file(path, file);
}

} // namespace velmora
