// Uninstall entries as Wine keeps them: the prefix's registry files in the "WINE REGISTRY
// Version 2" text form. user.reg holds HKEY_CURRENT_USER and system.reg HKEY_LOCAL_MACHINE, whose
// 32-bit programs live under Software\Wow6432Node on a 64-bit prefix.

#include "platform/uninstall_entries.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/ascii_case.h"
#include "platform/files.h"
#include "platform/linux/case_insensitive_path.h"
#include "platform/linux/wine_registry_text.h"
#include "platform/paths.h"

namespace velmora::platform {

namespace {

constexpr std::string_view file_header = "WINE REGISTRY Version 2";
constexpr std::string_view uninstall_key = "software\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr std::string_view uninstall_key_32bit
    = "software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr uint32_t no_section = UINT32_MAX;

enum List { plain_list, wow64_list, list_count };

std::filesystem::path wine_prefix()
{
    if (auto prefix = environment("WINEPREFIX"); prefix && !prefix->empty())
        return *prefix;
    if (auto home = environment("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".wine";
    return ".wine";
}

// The lines of a text, each without its line break (LF or CR LF).
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_pos(text.data()), m_end(text.data() + text.size()) { }
    bool done() const { return m_pos == m_end; }
    const char* pos() const { return m_pos; }
    std::string_view next()
    {
        const char* start = m_pos;
        auto* newline = static_cast<const char*>(std::memchr(start, '\n', size_t(m_end - start)));
        const char* stop = newline ? newline : m_end;
        m_pos = newline ? newline + 1 : m_end;
        if (stop > start && stop[-1] == '\r')
            --stop;
        return std::string_view(start, size_t(stop - start));
    }

private:
    const char* m_pos;
    const char* m_end;
};

// The lines of one "[key]" section, up to the next section, and the next section of the same key:
// a key may be written more than once, and its later values win.
struct Section {
    std::string_view lines;
    uint32_t next = no_section;
};

struct Key {
    std::string_view name; // decoded; into the file's bytes, or into RegistryFile::decoded_names
    uint32_t first;
    uint32_t last;
};

// The subkeys of the two uninstall lists of one registry file, parsed in place: names and lines
// are views into the bytes, and values are decoded only when asked for.
struct RegistryFile {
    std::string bytes;
    bool win32 = false;
    std::vector<Section> sections;
    std::vector<Key> keys[list_count]; // in the order the file first names them
    std::deque<std::string> decoded_names; // the few names written with escapes
};

struct IgnoringAsciiCase {
    size_t operator()(std::string_view text) const
    {
        uint64_t hash = 14695981039346656037ull;
        for (char c : text)
            hash = (hash ^ static_cast<unsigned char>(ascii_lower(c))) * 1099511628211ull;
        return size_t(hash);
    }
    bool operator()(std::string_view a, std::string_view b) const { return equals_ignoring_ascii_case(a, b); }
};

// True when `escaped` is ASCII whose only escape is the doubled backslash, as Wine writes key
// paths: then it decodes by collapsing those pairs, and compares as written.
bool only_doubled_backslashes(std::string_view escaped)
{
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (static_cast<unsigned char>(escaped[i]) >= 0x80)
            return false;
        if (escaped[i] == '\\' && (++i == escaped.size() || escaped[i] != '\\'))
            return false;
    }
    return true;
}

// The length of the part of `escaped` (only doubled backslashes) that decodes to `prefix`, ignoring
// ASCII case; nullopt when it does not start so.
std::optional<size_t> escaped_prefix_length(std::string_view escaped, std::string_view prefix)
{
    size_t i = 0;
    for (char wanted : prefix) {
        if (i >= escaped.size() || ascii_lower(escaped[i]) != wanted)
            return std::nullopt;
        i += escaped[i] == '\\' ? 2 : 1;
    }
    return i;
}

// Which list a key path (as escaped in the file) names a subkey of, and the subkey's name;
// nullopt for every other key, the lists themselves and keys below a subkey.
std::optional<std::pair<List, std::string_view>> uninstall_subkey(std::string_view path, RegistryFile& file)
{
    constexpr std::pair<List, std::string_view> lists[]
        = {{plain_list, uninstall_key}, {wow64_list, uninstall_key_32bit}};
    bool plain = only_doubled_backslashes(path);
    std::string decoded = plain ? std::string() : wine::unescaped(path);
    for (auto [list, key] : lists) {
        std::string_view name;
        if (plain) {
            auto length = escaped_prefix_length(path, key);
            if (!length)
                continue;
            name = path.substr(*length);
        } else {
            if (!starts_with_ignoring_ascii_case(decoded, key))
                continue;
            name = std::string_view(decoded).substr(key.size());
        }
        if (name.empty() || name.find('\\') != std::string_view::npos)
            return std::nullopt;
        if (!plain)
            name = file.decoded_names.emplace_back(name);
        return std::pair{list, name};
    }
    return std::nullopt;
}

// One pass over the bytes: only key lines are looked into; the lines between them are kept as
// they are until a value is asked for.
void parse_sections(RegistryFile& file)
{
    std::unordered_map<std::string_view, uint32_t, IgnoringAsciiCase, IgnoringAsciiCase> known[list_count];
    LineReader lines(file.bytes);
    uint32_t open = no_section;
    const char* open_start = nullptr;
    auto close_open = [&](const char* end) {
        if (open != no_section)
            file.sections[open].lines = std::string_view(open_start, size_t(end - open_start));
        open = no_section;
    };
    while (!lines.done()) {
        const char* line_start = lines.pos();
        std::string_view line = lines.next();
        if (line.starts_with('#')) {
            // A 32-bit prefix has no separate 32-bit view: its programs are all under the plain key.
            if (line.starts_with("#arch=win32"))
                file.win32 = true;
            continue;
        }
        if (!line.starts_with('['))
            continue;
        close_open(line_start);
        line.remove_prefix(1);
        size_t length = wine::escaped_length(line, ']');
        if (length == std::string_view::npos)
            continue;
        auto subkey = uninstall_subkey(line.substr(0, length), file);
        if (!subkey)
            continue;
        auto [list, name] = *subkey;
        auto index = uint32_t(file.sections.size());
        file.sections.push_back({});
        auto [it, added] = known[list].try_emplace(name, uint32_t(file.keys[list].size()));
        if (added) {
            file.keys[list].push_back({name, index, index});
        } else {
            Key& key = file.keys[list][it->second];
            file.sections[key.last].next = index;
            key.last = index;
        }
        open = index;
        open_start = lines.pos();
    }
    close_open(lines.pos());
}

// Reads and parses the file into `file`, where it stays: the views point into its bytes. `file`
// stays empty when the file cannot be read or is no registry file.
void load_registry_file(const std::filesystem::path& path, std::optional<RegistryFile>& file)
{
    auto bytes = read_text_file(path);
    if (!bytes || !bytes->starts_with(file_header))
        return;
    file.emplace().bytes = std::move(*bytes);
    parse_sections(*file);
}

class FileEntry final : public UninstallEntry {
public:
    FileEntry(const RegistryFile& file, const Key& key) : m_file(file), m_key(key) { }

    std::string key_name() const override { return std::string(m_key.name); }

    std::string string_value(std::string_view name) const override
    {
        // A name written twice keeps its last value, as loading the file would.
        std::optional<std::string_view> found;
        for (uint32_t i = m_key.first; i != no_section; i = m_file.sections[i].next) {
            LineReader lines(m_file.sections[i].lines);
            while (!lines.done()) {
                std::string_view line = lines.next();
                if (!(line.starts_with('"') || line.starts_with('@')))
                    continue;
                bool matches;
                if (line[0] == '@') {
                    line.remove_prefix(1);
                    matches = name.empty();
                } else {
                    line.remove_prefix(1);
                    size_t length = wine::escaped_length(line, '"');
                    if (length == std::string_view::npos)
                        continue;
                    std::string_view written = line.substr(0, length);
                    matches = written.find('\\') == std::string_view::npos
                        ? equals_ignoring_ascii_case(written, name)
                        : equals_ignoring_ascii_case(wine::unescaped(written), name);
                    line.remove_prefix(length + 1);
                }
                if (!line.starts_with('='))
                    continue;
                line.remove_prefix(1);
                // Long hex data goes on over several lines, each but the last ending in a backslash.
                const char* data_end = line.data() + line.size();
                while (std::string_view(line.data(), size_t(data_end - line.data())).ends_with('\\') && !lines.done()) {
                    auto more = lines.next();
                    data_end = more.data() + more.size();
                }
                if (matches)
                    found = std::string_view(line.data(), size_t(data_end - line.data()));
            }
        }
        return found ? wine::string_value_text(*found) : std::string();
    }

private:
    const RegistryFile& m_file;
    const Key& m_key;
};

} // namespace

// user.reg and system.reg, each read at most once; system.reg serves both machine views.
struct UninstallEntries::Store {
    struct Slot {
        bool read = false;
        std::optional<RegistryFile> file;
    };
    Slot user;
    Slot system;
};

UninstallEntries::UninstallEntries() : m_store(std::make_unique<Store>()) { }
UninstallEntries::~UninstallEntries() = default;

bool UninstallEntries::visit(UninstallView view, const std::function<void(const UninstallEntry&)>& visitor)
{
    bool user = view == UninstallView::current_user;
    auto& slot = user ? m_store->user : m_store->system;
    if (!slot.read) {
        slot.read = true;
        load_registry_file(wine_prefix() / (user ? "user.reg" : "system.reg"), slot.file);
    }
    if (!slot.file)
        return false;
    const RegistryFile& file = *slot.file;
    List list = view == UninstallView::machine_32bit && !file.win32 ? wow64_list : plain_list;
    for (const Key& key : file.keys[list])
        visitor(FileEntry(file, key));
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
