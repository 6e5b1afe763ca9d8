/*
 * Turns text into a single file name in three steps: refused bytes are replaced, the end is
 * trimmed, and a reserved device name is broken up. The trim comes before the device check, so
 * that "con." becomes "con" and then "con_".
 */
#include "support/file_names.h"

#include "base/ascii_case.h"

namespace velmora {

namespace {

constexpr std::string_view refused = "\"*/:<>?\\|";

bool is_reserved_device(std::string_view stem)
{
    for (auto name : {"con", "prn", "aux", "nul"}) {
        if (equals_ignoring_ascii_case(stem, name))
            return true;
    }
    // "com1" matches; "com0" and "com10" do not.
    return stem.size() == 4
        && (starts_with_ignoring_ascii_case(stem, "com") || starts_with_ignoring_ascii_case(stem, "lpt"))
        && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string safe_file_name(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    // Read as unsigned, bytes of 0x80 and up are not below 0x20, so UTF-8 sequences pass
    // unchanged.
    for (unsigned char c : text) {
        bool unsafe = c < 0x20 || c == 0x7F || refused.find(char(c)) != std::string_view::npos;
        name += unsafe ? '_' : char(c);
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        return "_";
    // Windows reads the part before the first dot, spaces at its end ignored, as the device name.
    size_t stem_end = std::min(name.find('.'), name.size());
    // For "con .txt" stem_end is 4 and stem_size drops to 3, giving "con_ .txt".
    size_t stem_size = stem_end;
    while (stem_size > 0 && name[stem_size - 1] == ' ')
        --stem_size;
    if (is_reserved_device(std::string_view(name).substr(0, stem_size)))
        name.insert(name.begin() + std::ptrdiff_t(stem_size), '_');
    return name;
}

} // namespace velmora
