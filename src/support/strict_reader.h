#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// Reads the members of one JSON object by strict rules and keeps the first error, with the path
// of the member it concerns ("invalid type: integer `5`, expected a string at products[1].name").
// Absent members keep their defaults; a member that is present must have its type, and null is
// only accepted where a member is nullable. Members of other names are ignored.
class StrictReader {
public:
    StrictReader(const Json& value, std::string path, std::string_view expected);

    bool ok() const { return !m_error; }
    const std::optional<std::string>& error() const { return m_error; }

    // Absent: "missing field" unless `required` is false, which keeps `out` as it is.
    void string(const char* key, std::string& out, bool required);
    void boolean(const char* key, bool& out, bool required);
    void number(const char* key, int bits, uint64_t& out, bool required);
    // Absent or null gives nullopt.
    void nullable_string(const char* key, std::optional<std::string>& out);
    void nullable_number(const char* key, int bits, std::optional<uint64_t>& out);

    // A nested object or array, read by `read` with the member's path; absent and null handled as
    // for the scalar readers (`nullable` lets null through as absent).
    enum class Presence { Required, Optional, Nullable };
    void object(const char* key, Presence presence,
        const std::function<std::optional<std::string>(const Json&, const std::string& path)>& read);
    void array(const char* key, Presence presence,
        const std::function<std::optional<std::string>(const Json& item, const std::string& path)>& read_item);

    // Takes an error found by the caller (already carrying its path) if none came first.
    void take(std::optional<std::string> error);

private:
    const Json* find(const char* key, Presence presence);
    std::string at(const char* key) const;
    void fail(std::string description, const std::string& path);

    const Json& m_value;
    std::string m_path;
    std::optional<std::string> m_error;
};

} // namespace velmora
