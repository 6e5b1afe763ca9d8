/*
 * Follows a relative path below a root one component at a time, taking the exact name where it
 * exists and otherwise listing the folder for a name that is equal after folding. Both sides of
 * that comparison go through folded(), which depends on a locale looked up once. When nothing
 * matches, lookups stop and the remaining components are appended unchanged.
 */
#include "platform/linux/case_insensitive_path.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>
#include <system_error>

#include "base/utf8.h"

namespace velmora::platform {

namespace {

// The C library's Unicode tables come with a UTF-8 locale; the program's own stays "C".
locale_t unicode_locale()
{
    // Built on the first call and kept for the life of the process; with none of the three
    // installed it stays 0, and folded() then lowers only A to Z.
    static locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t found = ::newlocale(LC_CTYPE_MASK, name, locale_t(0)))
                return found;
        }
        return locale_t(0);
    }();
    return locale;
}

std::u32string folded(std::string_view name)
{
    std::u32string out;
    locale_t locale = unicode_locale();
    while (!name.empty()) {
        auto [code, length] = next_code_point(name);
        name.remove_prefix(length);
        if (locale)
            code = char32_t(::towlower_l(wint_t(code), locale));
        else if (code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
        out += code;
    }
    return out;
}

} // namespace

std::filesystem::path resolve_ignoring_case(const std::filesystem::path& root, std::string_view relative)
{
    namespace fs = std::filesystem;
    fs::path out = root;
    bool resolving = true;
    while (!relative.empty()) {
        auto slash = relative.find('/');
        auto component = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (component.empty())
            continue;
        std::error_code ec;
        if (resolving && !fs::exists(fs::symlink_status(out / component, ec))) {
            // Stays false unless the scan finds a match. With only "data" in /g, "Data/Maps/A.txt"
            // gives /g/data, then /g/data/Maps/A.txt without looking for "A.txt".
            resolving = false;
            auto wanted = folded(component);
            for (auto it = fs::directory_iterator(out, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
                auto name = it->path().filename().string();
                if (folded(name) == wanted) {
                    out /= name;
                    resolving = true;
                    break;
                }
            }
            if (resolving)
                continue;
        }
        out /= std::string(component);
    }
    return out;
}

} // namespace velmora::platform
