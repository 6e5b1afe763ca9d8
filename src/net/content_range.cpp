#include "net/content_range.h"

#include <charconv>

#include "base/ascii_case.h"

namespace velmora::net {

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Takes digits alone: an empty text, a sign, inner blanks, trailing characters and a number beyond
// 64 bits all give nullopt.
std::optional<uint64_t> whole_number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ContentRange> parse_content_range(std::string_view value)
{
    value = trimmed(value);
    if (!starts_with_ignoring_ascii_case(value, "bytes "))
        return std::nullopt;
    value = trimmed(value.substr(6));
    auto dash = value.find('-');
    auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    auto first = whole_number(value.substr(0, dash));
    auto last = whole_number(value.substr(dash + 1, slash - dash - 1));
    auto size_text = value.substr(slash + 1);
    if (!first || !last || *last < *first)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    if (size_text != "*") {
        range.size = whole_number(size_text);
        // Last is inclusive, so the size must be greater: "0-99/100" is accepted, "0-99/99" is
        // not.
        if (!range.size || *range.size <= *last)
            return std::nullopt;
    }
    return range;
}

std::optional<uint64_t> parse_unsatisfied_range(std::string_view value)
{
    value = trimmed(value);
    if (!starts_with_ignoring_ascii_case(value, "bytes "))
        return std::nullopt;
    value = trimmed(value.substr(6));
    if (!value.starts_with("*/"))
        return std::nullopt;
    return whole_number(value.substr(2));
}

bool accepts_byte_ranges(std::string_view value)
{
    while (!value.empty()) {
        auto comma = value.find(',');
        // Without a comma, substr takes the whole remainder, so the final item is tested before
        // the loop ends.
        if (equals_ignoring_ascii_case(trimmed(value.substr(0, comma)), "bytes"))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace velmora::net
