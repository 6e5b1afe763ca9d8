#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Case folding of the letters A-Z alone, for names a protocol or a file system compares that way
// (header names, registry keys, file extensions, hexadecimal digests): every other byte or code
// unit, UTF-8 sequences included, stays as it is.
template<typename Char> constexpr Char ascii_lower(Char c)
{
    return c >= Char('A') && c <= Char('Z') ? Char(c + ('a' - 'A')) : c;
}

namespace detail {

template<typename Char>
constexpr bool equals_ignoring_ascii_case(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

} // namespace detail

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return detail::equals_ignoring_ascii_case(a, b);
}

constexpr bool equals_ignoring_ascii_case(std::u16string_view a, std::u16string_view b)
{
    return detail::equals_ignoring_ascii_case(a, b);
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

inline std::string ascii_lowered(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = ascii_lower(c);
    return out;
}

} // namespace velmora
