#include "settings/settings.h"

#include <limits>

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

template<typename... Visitors> struct Overload : Visitors... {
    using Visitors::operator()...;
};
// Clang before 17 does not deduce an aggregate's template arguments by itself.
template<typename... Visitors> Overload(Visitors...) -> Overload<Visitors...>;

const SettingsMember members[] = {
    {"autoCheck", &Settings::auto_check},
    {"defaultChannel", &Settings::default_channel},
    {"downloadDir", &Settings::download_dir},
    {"keepInstallers", &Settings::keep_installers},
    {"maxConnections", &Settings::max_connections},
    {"speedLimit", &Settings::speed_limit},
    {"theme", &Settings::theme},
};

// The decoder's description when `value` does not fit the member; otherwise stores it in `s`.
std::optional<std::string> decode_member(const SettingsMember& m, const Json& value, Settings& s)
{
    return std::visit(Overload{
                          [&](bool Settings::*field) {
                              auto error = check_bool(value);
                              if (!error)
                                  s.*field = value.get<bool>();
                              return error;
                          },
                          [&](std::string Settings::*field) {
                              auto error = check_string(value);
                              if (!error)
                                  s.*field = value.get<std::string>();
                              return error;
                          },
                          [&]<typename Count>(Count Settings::*field) {
                              auto error = check_unsigned(value, std::numeric_limits<Count>::digits);
                              if (!error)
                                  s.*field = value.get<Count>();
                              return error;
                          },
                          [&](std::optional<uint64_t> Settings::*field) {
                              if (value.is_null()) {
                                  s.*field = std::nullopt;
                                  return std::optional<std::string>();
                              }
                              auto error = check_unsigned(value, 64);
                              if (!error)
                                  s.*field = value.get<uint64_t>();
                              return error;
                          },
                      },
        m.field);
}

template<typename T> Json member_json(const T& value) { return Json(value); }
template<typename T> Json member_json(const std::optional<T>& value) { return nullable(value); }

} // namespace

std::span<const SettingsMember> settings_members() { return members; }

tl::expected<Settings, std::string> decode_settings(const Json& object)
{
    if (auto error = check_object(object, "struct Settings"))
        return tl::unexpected(*error);
    Settings s;
    // Absent members keep their defaults; the first member that does not fit is the error.
    for (auto& m : members) {
        const Json* value = present(object, m.key);
        if (!value)
            continue;
        if (auto error = decode_member(m, *value, s))
            return tl::unexpected(*error);
    }
    if (!present(object, "downloadDir"))
        s.download_dir = platform::path_text(default_download_dir());
    return s;
}

Json encode_settings(const Settings& s)
{
    Json out = Json::object();
    for (auto& m : members)
        std::visit([&](auto field) { out[m.key] = member_json(s.*field); }, m.field);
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
