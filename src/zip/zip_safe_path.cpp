#include "zip/zip_safe_path.h"

#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/file_names.h"

namespace velmora::zip {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view name)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return name.size() >= 2 && letter(name[0]) && name[1] == ':';
}

} // namespace

bool is_folder_name(std::string_view name) { return !name.empty() && is_separator(name.back()); }

std::optional<std::filesystem::path> safe_relative_path(std::string_view name, bool windows_rules)
{
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (name.empty() || is_separator(name.front()) || has_drive_prefix(name))
        return std::nullopt;

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            // A colon names a drive or a file's stream on Windows.
            if (!platform::is_plain_name(part) || (windows_rules && part.find(':') != std::string_view::npos))
                return std::nullopt;
            parts.push_back(windows_rules ? safe_file_name(part) : std::string(part));
        }
        start = end + 1;
    }

    std::filesystem::path out;
    for (auto part : parts)
        out /= platform::path_from_utf8(part);
    return out;
}

} // namespace velmora::zip
