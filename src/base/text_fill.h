#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Puts `value` where the template has "{}" (the first occurrence).
inline std::string fill(std::string_view templ, std::string_view value)
{
    std::string out(templ);
    auto at = out.find("{}");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

} // namespace velmora
