#include "downloader/download_names.h"

#include "base/utf8.h"
#include "support/file_names.h"

namespace velmora {

namespace {

constexpr std::string_view forbidden = "\"*/:<>?\\|";

bool only_dots(std::string_view name) { return name.find_first_not_of('.') == std::string_view::npos; }

std::string_view last_segment(std::string_view url, std::string_view ends)
{
    url = url.substr(0, url.find_first_of(ends));
    auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

} // namespace

std::optional<std::string> product_file_name(std::string_view url)
{
    std::string_view name = last_segment(url, "?");
    if (name.empty() || name.find('.') == std::string_view::npos || only_dots(name)
        || name.find_first_of(forbidden) != std::string_view::npos)
        return std::nullopt;
    return safe_file_name(name);
}

std::string fallback_product_file_name(
    const std::string& product_id, const std::string& version, const std::string& kind)
{
    // Both come from the downloaded catalog: "../" in either must not lead out of the folder.
    return safe_file_name(product_id + "_" + version + "_x64." + (kind == "msi" ? "msi" : "zip"));
}

std::optional<std::string> link_file_name(std::string_view url)
{
    // "." and ".." would name a folder, not a file; they come out as "_" like an empty name.
    std::string name = safe_file_name(trim(last_segment(url, "?#")));
    if (name == "_")
        return std::nullopt;
    return name;
}

} // namespace velmora
