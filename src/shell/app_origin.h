#pragma once

#include <string_view>

namespace velmora::shell {

// The page's one origin. The bridge serves only documents under it and the view never leaves it.
inline constexpr std::string_view app_scheme = "app";
inline constexpr std::string_view app_host = "velmora";
inline constexpr std::string_view app_origin = "app://velmora/";
inline constexpr std::string_view app_entry = "app://velmora/index.html";

inline bool is_app_uri(const char* uri) { return uri && std::string_view(uri).starts_with(app_origin); }

// Links the system browser may open.
inline bool is_web_link(const char* uri)
{
    if (!uri)
        return false;
    std::string_view text(uri);
    return text.starts_with("http://") || text.starts_with("https://");
}

} // namespace velmora::shell
