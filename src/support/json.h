#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velmora {

using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest in parsed text. Copying, comparing and writing a value
// recurse once per level, so deeper input is refused while it is parsed, which does not recurse.
inline constexpr int max_json_depth = 128;

// Parses exactly one JSON value nested at most max_json_depth levels deep, without throwing; the
// error is the parser's own description ("parse error at line 1, column 2: ...").
tl::expected<Json, std::string> parse_json(std::string_view text);

// Compact output, member order kept; invalid UTF-8 in strings is replaced, never thrown on.
std::string dump_compact(const Json& value);

// Two-space indentation, no line break at the end: the form of every file the program writes.
std::string dump_indented(const Json& value);

// An optional member as written: its value, or null when absent (never left out).
template<typename T> Json nullable(const std::optional<T>& value) { return value ? Json(*value) : Json(nullptr); }

// Strict decoding. Each check returns the decoder's description when `value` does not fit,
// e.g. "invalid type: integer `1`, expected a boolean" or "invalid value: integer `300`, expected u8".
std::optional<std::string> check_bool(const Json& value);
std::optional<std::string> check_string(const Json& value);
std::optional<std::string> check_object(const Json& value, std::string_view expected);
// An unsigned integer of `bits` bits (8, 16, 32 or 64).
std::optional<std::string> check_unsigned(const Json& value, int bits);
std::optional<std::string> check_float(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);

// Member access for decoders: a missing member and a null member both read as absent.
const Json* member(const Json& object, std::string_view key);

} // namespace velmora
