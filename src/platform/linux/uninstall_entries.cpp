// Uninstall entries as Wine keeps them: the prefix's registry files in the "WINE REGISTRY
// Version 2" text form. user.reg holds HKEY_CURRENT_USER and system.reg HKEY_LOCAL_MACHINE, whose
// 32-bit programs live under Software\Wow6432Node on a 64-bit prefix.

#include "platform/uninstall_entries.h"

#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "platform/files.h"
#include "platform/linux/case_insensitive_path.h"
#include "platform/paths.h"

namespace velmora::platform {

namespace {

constexpr std::string_view file_header = "WINE REGISTRY Version 2";
constexpr std::string_view uninstall_key = "software\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr std::string_view uninstall_key_32bit
    = "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hex_value(char c) { return c <= '9' ? unsigned(c - '0') : unsigned(ascii_lower(c) - 'a' + 10); }

// Decodes Wine's escaped text up to `end` (exclusive of it) into UTF-16, as Wine's own reader
// does: C escapes, \x with up to four hex digits, octal with up to three digits; an unknown
// escape stands for the character itself. Bytes above ASCII (hand-edited files) are read as UTF-8.
// `text` is advanced past the closing `end`; nullopt when it never comes.
std::optional<std::u16string> unescape(std::string_view& text, char end)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size() && text[i] != end) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            switch (e) {
            case 'a':
                out += u'\a';
                ++i;
                continue;
            case 'b':
                out += u'\b';
                ++i;
                continue;
            case 'e':
                out += char16_t(0x1B);
                ++i;
                continue;
            case 'f':
                out += u'\f';
                ++i;
                continue;
            case 'n':
                out += u'\n';
                ++i;
                continue;
            case 'r':
                out += u'\r';
                ++i;
                continue;
            case 't':
                out += u'\t';
                ++i;
                continue;
            case 'v':
                out += u'\v';
                ++i;
                continue;
            case 'x': {
                ++i;
                if (i >= text.size() || !is_hex(text[i])) {
                    out += u'x';
                    continue;
                }
                unsigned value = 0;
                for (int n = 0; n < 4 && i < text.size() && is_hex(text[i]); ++n)
                    value = value * 16 + hex_value(text[i++]);
                out += char16_t(value);
                continue;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned value = 0;
                    for (int n = 0; n < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++n)
                        value = value * 8 + unsigned(text[i++] - '0');
                    out += char16_t(value);
                    continue;
                }
                c = e; // "\\", "\"", "\]" and any other escaped character
                break;
            }
        }
        if (static_cast<unsigned char>(c) < 0x80) {
            out += char16_t(c);
            ++i;
            continue;
        }
        auto [cp, used] = next_code_point(text.substr(i));
        i += used;
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    if (i >= text.size())
        return std::nullopt;
    text.remove_prefix(i + 1);
    return out;
}

// "hex(N):aa,bb,…" bytes as little-endian UTF-16.
std::optional<std::u16string> hex_utf16(std::string_view data)
{
    std::vector<unsigned char> bytes;
    size_t i = 0;
    while (i < data.size()) {
        char c = data[i];
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (i + 1 >= data.size() || !is_hex(c) || !is_hex(data[i + 1]))
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(hex_value(c) * 16 + hex_value(data[i + 1])));
        i += 2;
    }
    std::u16string out;
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        out += char16_t(bytes[k] | (bytes[k + 1] << 8));
    return out;
}

// The value's text per the rules of string_value; empty for every other type.
std::string decode_string_value(std::string_view data)
{
    unsigned type = 1;
    std::optional<std::u16string> units;
    if (data.starts_with("\"")) {
        data.remove_prefix(1);
        units = unescape(data, '"');
    } else if (data.starts_with("str(") || data.starts_with("hex(")) {
        bool is_hex_form = data[0] == 'h';
        size_t close = data.find("):");
        if (close == std::string_view::npos)
            return {};
        type = 0;
        for (char c : data.substr(4, close - 4)) {
            if (!is_hex(c))
                return {};
            type = type * 16 + hex_value(c);
            if (type > 0xFFFF)
                return {};
        }
        data.remove_prefix(close + 2);
        if (is_hex_form) {
            units = hex_utf16(data);
        } else if (data.starts_with("\"")) {
            data.remove_prefix(1);
            units = unescape(data, '"');
        }
    } else {
        return {}; // dword:, hex: (binary) and the like
    }
    if (!units || (type != 1 && type != 2 && type != 7))
        return {};
    while (!units->empty() && units->back() == 0)
        units->pop_back();
    if (type == 7) {
        for (auto& unit : *units) {
            if (unit == 0)
                unit = u'\n';
        }
    }
    return utf16_to_utf8(*units);
}

struct ParsedValue {
    std::string name;
    std::string data; // as written after "=", continuation lines joined
};

class ParsedEntry final : public UninstallEntry {
public:
    explicit ParsedEntry(std::string name) : m_name(std::move(name)) { }

    std::string key_name() const override { return m_name; }

    std::string string_value(std::string_view name) const override
    {
        // A name written twice keeps its last value, as loading the file would.
        for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) {
            if (equals_ignoring_ascii_case(it->name, name))
                return decode_string_value(it->data);
        }
        return {};
    }

    void add(ParsedValue value) { m_values.push_back(std::move(value)); }

private:
    std::string m_name;
    std::vector<ParsedValue> m_values;
};

std::filesystem::path wine_prefix()
{
    if (auto prefix = environment("WINEPREFIX"); prefix && !prefix->empty())
        return *prefix;
    if (auto home = environment("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".wine";
    return ".wine";
}

std::string_view next_line(std::string_view& text)
{
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

std::optional<std::vector<ParsedEntry>> read_view(UninstallView view)
{
    bool user = view == UninstallView::current_user;
    auto bytes = read_text_file(wine_prefix() / (user ? "user.reg" : "system.reg"));
    if (!bytes || !bytes->starts_with(file_header))
        return std::nullopt;
    std::string_view text = *bytes;

    std::string_view parent = uninstall_key;
    if (view == UninstallView::machine_32bit) {
        // A 32-bit prefix has no separate view: its programs are all under the plain key.
        bool win32 = text.find("\n#arch=win32") != std::string_view::npos;
        if (!win32)
            parent = uninstall_key_32bit;
    }

    std::vector<ParsedEntry> entries;
    std::unordered_map<std::string, size_t> by_lower_name;
    ParsedEntry* current = nullptr;
    while (!text.empty()) {
        std::string_view line = next_line(text);
        if (line.starts_with('[')) {
            current = nullptr;
            line.remove_prefix(1);
            auto path = unescape(line, ']');
            if (!path)
                continue;
            auto key = utf16_to_utf8(*path);
            if (!starts_with_ignoring_ascii_case(key, parent))
                continue;
            auto name = key.substr(parent.size());
            if (name.empty() || name.find('\\') != std::string::npos)
                continue; // the list itself, or a key below an entry
            auto [it, added] = by_lower_name.try_emplace(ascii_lowered(name), entries.size());
            if (added)
                entries.emplace_back(name);
            current = &entries[it->second];
            continue;
        }
        if (!current || !(line.starts_with('"') || line.starts_with('@')))
            continue;
        std::string name;
        if (line[0] == '@') {
            line.remove_prefix(1);
        } else {
            line.remove_prefix(1);
            auto units = unescape(line, '"');
            if (!units)
                continue;
            name = utf16_to_utf8(*units);
        }
        if (!line.starts_with('='))
            continue;
        line.remove_prefix(1);
        std::string data(line);
        // Long hex data goes on over several lines, each but the last ending in a backslash.
        while (data.ends_with('\\') && !text.empty())
            data += next_line(text);
        current->add({std::move(name), std::move(data)});
    }
    return entries;
}

} // namespace

bool visit_uninstall_entries(UninstallView view, const std::function<void(const UninstallEntry&)>& visit)
{
    auto entries = read_view(view);
    if (!entries)
        return false;
    for (auto& entry : *entries)
        visit(entry);
    return true;
}

namespace {

// A Windows drive path ("C:\Program Files\Foo") as the folder it stands for in the Wine prefix;
// nothing for any other text or a drive the prefix does not have.
std::optional<std::filesystem::path> drive_path_to_local(const std::string& entry_path)
{
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (entry_path.size() < 2 || !is_letter(entry_path[0]) || entry_path[1] != ':'
        || (entry_path.size() > 2 && entry_path[2] != '\\' && entry_path[2] != '/'))
        return std::nullopt;
    std::string drive = {ascii_lower(entry_path[0]), ':'};
    auto devices = wine_prefix() / "dosdevices";
    std::error_code ec;
    std::filesystem::path root;
    auto link = std::filesystem::read_symlink(devices / drive, ec);
    if (!ec)
        root = link.is_absolute() ? link : (devices / link).lexically_normal();
    else if (drive == "c:")
        root = wine_prefix() / "drive_c";
    else
        return std::nullopt;
    std::string rest = entry_path.substr(2);
    for (auto& c : rest) {
        if (c == '\\')
            c = '/';
    }
    // Windows paths ignore letter case and Unix disks do not: "C:\program files" is Wine's
    // "drive_c/Program Files".
    return resolve_ignoring_case(root, rest);
}

} // namespace

std::string entry_path_to_local(const std::string& entry_path)
{
    auto local = drive_path_to_local(entry_path);
    return local ? local->string() : entry_path;
}

std::string entry_file_to_local(const std::string& entry_folder, const std::string& file_name)
{
    if (auto local = drive_path_to_local(entry_folder + "\\" + file_name))
        return local->string();
    return (std::filesystem::path(entry_folder) / file_name).string();
}

} // namespace velmora::platform
