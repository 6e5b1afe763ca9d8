#include "support/json.h"

#include <limits>

namespace velmora {

namespace {

// Builds the value as nlohmann's own parser does, but keeps the parser's message and stops at the
// first error, or at a level past max_json_depth, instead of throwing.
class LimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    // The false turns off the base class's exceptions; root is filled in place and must outlive
    // the builder.
    explicit LimitedBuilder(Json& root) : nlohmann::detail::json_sax_dom_parser<Json>(root, false) { }

    std::string message;

    bool start_object(std::size_t size)
    {
        // When enter() refuses, the base is not called and the false stops the parser.
        return enter() && nlohmann::detail::json_sax_dom_parser<Json>::start_object(size);
    }
    bool end_object()
    {
        // Depth counts open levels, not containers: "[[],[]]" reaches 2, not 3.
        --m_depth;
        return nlohmann::detail::json_sax_dom_parser<Json>::end_object();
    }
    bool start_array(std::size_t size)
    {
        return enter() && nlohmann::detail::json_sax_dom_parser<Json>::start_array(size);
    }
    bool end_array()
    {
        --m_depth;
        return nlohmann::detail::json_sax_dom_parser<Json>::end_array();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
        message = ex.what();
        // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
        if (auto end = message.find("] "); message.rfind("[json.exception.", 0) == 0 && end != std::string::npos)
            message.erase(0, end + 2);
        return false;
    }

private:
    bool enter()
    {
        // The 128th open level passes and the 129th fails.
        if (++m_depth <= max_json_depth)
            return true;
        message = "nesting deeper than " + std::to_string(max_json_depth) + " levels";
        return false;
    }

    int m_depth = 0;
};

} // namespace

tl::expected<Json, std::string> parse_json(std::string_view text)
{
    Json root;
    LimitedBuilder builder(root);
    // The final true demands that the text ends after the value, so "1 2" is an error.
    bool parsed = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!parsed || !builder.message.empty())
        return tl::unexpected(builder.message.empty() ? std::string("invalid JSON") : builder.message);
    return root;
}

// The -1 means no line breaks, and the false leaves non-ASCII characters unescaped.
std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_indented(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

namespace {

std::string unexpected(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        // A description must not throw, and plain dump() does on invalid UTF-8.
        return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "unknown value";
}

// Appended rather than "u" + text: GCC 12 at -O3 inlines that concatenation into a false -Wrestrict
// (GCC bug 105329).
std::string unsigned_name(int bits)
{
    std::string name = "u";
    name += std::to_string(bits);
    return name;
}

} // namespace

std::string invalid_type(const Json& value, std::string_view expected)
{
    return "invalid type: " + unexpected(value) + ", expected " + std::string(expected);
}

std::optional<std::string> check_bool(const Json& value)
{
    if (value.is_boolean())
        return std::nullopt;
    return invalid_type(value, "a boolean");
}

std::optional<std::string> check_string(const Json& value)
{
    if (value.is_string())
        return std::nullopt;
    return invalid_type(value, "a string");
}

std::optional<std::string> check_object(const Json& value, std::string_view expected)
{
    if (value.is_object())
        return std::nullopt;
    return invalid_type(value, expected);
}

std::optional<std::string> check_unsigned(const Json& value, int bits)
{
    // Shifting a 64-bit value by 64 is undefined, so 64 bits take the maximum directly; for 8 bits
    // this gives 256 - 1 = 255.
    uint64_t max = bits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= max)
            return std::nullopt;
        return "invalid value: " + unexpected(value) + ", expected " + unsigned_name(bits);
    }
    // Parsed integers without a minus sign are stored as unsigned, so from parsed text only those
    // with one come here: the type is right, the value is not.
    if (value.is_number_integer())
        return "invalid value: " + unexpected(value) + ", expected " + unsigned_name(bits);
    return invalid_type(value, unsigned_name(bits));
}

std::optional<std::string> check_float(const Json& value)
{
    // Integers pass too, so 1 is accepted where a float is expected.
    if (value.is_number())
        return std::nullopt;
    return invalid_type(value, "f64");
}

const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(std::string(key));
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into object, so it is valid only while object lives and is not changed.
    return &*it;
}

} // namespace velmora
