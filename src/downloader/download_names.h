#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The file name a product URL gives: the last path segment before any "?", when it is a plain
// file name with a dot; nullopt otherwise. Every name here is one safe component (safe_file_name).
std::optional<std::string> product_file_name(std::string_view url);

// "<id>_<version>_x64.msi" for a channel of kind "msi", ".zip" for any other kind.
std::string fallback_product_file_name(
    const std::string& product_id, const std::string& version, const std::string& kind);

// The file name of a direct link: the last path segment before any "?" or "#", trimmed, made safe
// by safe_file_name; nullopt when nothing usable is left.
std::optional<std::string> link_file_name(std::string_view url);

} // namespace velmora
