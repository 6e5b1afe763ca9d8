#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

struct Settings {
    bool auto_check = true;
    std::string default_channel = "official";
    std::string download_dir; // defaults to default_download_dir() as text
    uint32_t keep_installers = 2;
    uint8_t max_connections = 8;
    std::optional<uint64_t> speed_limit;
    std::string theme = "system";
};

// One member of the settings object as JSON carries it, in file order: the decoder, the encoder and
// the command schema all read this one list. Each alternative is one JSON type: boolean, string,
// an unsigned number of that width, or an unsigned 64-bit number or null.
struct SettingsMember {
    const char* key;
    std::variant<bool Settings::*, std::string Settings::*, uint32_t Settings::*, uint8_t Settings::*,
        std::optional<uint64_t> Settings::*>
        field;
};

std::span<const SettingsMember> settings_members();

// Decodes a settings object member by member, absent members taking their defaults; null is a
// wrong type except for the nullable speedLimit.
// On a wrong type or an out-of-range number the error is the decoder's description.
tl::expected<Settings, std::string> decode_settings(const Json& object);

Json encode_settings(const Settings& settings);

std::filesystem::path settings_path();

// Never fails: a missing, unreadable or malformed "settings.json" gives the defaults.
Settings load_settings();

Result<void> save_settings(const Settings& settings);

} // namespace velmora
