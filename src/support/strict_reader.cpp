/*
 * Reads members of a JSON object into the caller's variables and keeps the first error found. Each
 * member reader goes through find(), which returns null once an error is held, so callers can read
 * member after member and test ok() at the end. Nested objects and array items are handed to a
 * callback with their path, and the error it returns comes in through take().
 */
#include "support/strict_reader.h"

namespace velmora {

// Keeps a reference, so value must outlive the reader. If it is not an object, the error is set
// here and find() returns null from then on.
StrictReader::StrictReader(const Json& value, std::string path, std::string_view expected)
    : m_value(value), m_path(std::move(path))
{
    if (auto error = check_object(value, expected))
        fail(*error, m_path);
}

// Under "products[1]" the key "name" gives "products[1].name"; with an empty path it is just
// "name".
std::string StrictReader::at(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

void StrictReader::fail(std::string description, const std::string& path)
{
    if (m_error)
        return;
    if (!path.empty())
        description += " at " + path;
    m_error = std::move(description);
}

void StrictReader::take(std::optional<std::string> error)
{
    if (!m_error && error)
        m_error = std::move(error);
}

const Json* StrictReader::find(const char* key, Presence presence)
{
    if (m_error)
        return nullptr;
    auto it = m_value.find(key);
    if (it == m_value.end()) {
        // The path here is that of the enclosing object, since the member itself is missing.
        if (presence == Presence::Required)
            fail(std::string("missing field `") + key + "`", m_path);
        return nullptr;
    }
    // For Required and Optional a null is returned as a value, so the string, boolean and number
    // readers refuse it by type.
    if (it->is_null() && presence == Presence::Nullable)
        return nullptr;
    return &*it;
}

void StrictReader::string(const char* key, std::string& out, bool required)
{
    const Json* value = find(key, required ? Presence::Required : Presence::Optional);
    if (!value)
        return;
    if (auto error = check_string(*value))
        return fail(*error, at(key));
    out = value->get<std::string>();
}

void StrictReader::boolean(const char* key, bool& out, bool required)
{
    const Json* value = find(key, required ? Presence::Required : Presence::Optional);
    if (!value)
        return;
    if (auto error = check_bool(*value))
        return fail(*error, at(key));
    out = value->get<bool>();
}

void StrictReader::number(const char* key, int bits, uint64_t& out, bool required)
{
    const Json* value = find(key, required ? Presence::Required : Presence::Optional);
    if (!value)
        return;
    // bits limits the value, not the type of out: with 8 bits, 255 is the largest accepted.
    if (auto error = check_unsigned(*value, bits))
        return fail(*error, at(key));
    out = value->get<uint64_t>();
}

void StrictReader::nullable_string(const char* key, std::optional<std::string>& out)
{
    // Reset first, so an absent, null or wrong member cannot leave an old value behind.
    out.reset();
    const Json* value = find(key, Presence::Nullable);
    if (!value)
        return;
    if (auto error = check_string(*value))
        return fail(*error, at(key));
    out = value->get<std::string>();
}

void StrictReader::nullable_number(const char* key, int bits, std::optional<uint64_t>& out)
{
    out.reset();
    const Json* value = find(key, Presence::Nullable);
    if (!value)
        return;
    if (auto error = check_unsigned(*value, bits))
        return fail(*error, at(key));
    out = value->get<uint64_t>();
}

void StrictReader::object(const char* key, Presence presence,
    const std::function<std::optional<std::string>(const Json&, const std::string&)>& read)
{
    const Json* value = find(key, presence);
    if (!value)
        return;
    take(read(*value, at(key)));
}

void StrictReader::array(const char* key, Presence presence,
    const std::function<std::optional<std::string>(const Json&, const std::string&)>& read_item)
{
    const Json* value = find(key, presence);
    if (!value)
        return;
    if (!value->is_array())
        return fail(invalid_type(*value, "a sequence"), at(key));
    size_t index = 0;
    for (auto& item : *value) {
        take(read_item(item, at(key) + "[" + std::to_string(index++) + "]"));
        // Stops at the first bad item; with two items before it, the path handed to read_item ends
        // in "[2]".
        if (m_error)
            return;
    }
}

} // namespace velmora
