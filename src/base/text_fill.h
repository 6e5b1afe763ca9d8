#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora {

// Puts the values into the template's "{}" slots in order, in one pass over the template: a value
// that itself holds "{}" is never taken for a slot. Slots beyond the values stay as they are.
inline std::string fill(std::string_view templ, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(templ.size());
    auto value = values.begin();
    for (;;) {
        auto at = value == values.end() ? std::string_view::npos : templ.find("{}");
        if (at == std::string_view::npos) {
            out.append(templ);
            return out;
        }
        out.append(templ.substr(0, at));
        out.append(*value++);
        templ.remove_prefix(at + 2);
    }
}

inline std::string fill(std::string_view templ, std::string_view value) { return fill(templ, {value}); }

} // namespace velmora
