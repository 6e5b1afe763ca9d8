// Our own reader of the VS_VERSIONINFO resource of a Windows executable: the headers locate the
// resource section, the resource tree leads to the version block, and its StringFileInfo tables
// hold the texts. Only the bytes on that path are read, so a large executable costs a few reads.

#include "platform/pe_version.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "platform/linux/regular_file.h"

namespace velmora::platform {

namespace {

constexpr uint32_t rt_version = 16;
constexpr uint32_t max_version_block = 1 << 20;
constexpr uint16_t max_directory_entries = 4096;

// The executable's bytes, read where the headers point. A file of any size may be an executable,
// so none is refused for its size; each read is small and bounded (the largest is the version
// block, at most max_version_block).
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path)
    {
        struct stat info { };
        if (auto opened = open_regular_file(path, info))
            m_file.emplace(std::move(*opened));
    }

    bool is_open() const { return m_file.has_value(); }

    std::optional<std::vector<uint8_t>> read(uint64_t offset, uint32_t size)
    {
        if (offset > uint64_t(std::numeric_limits<off_t>::max()) - size)
            return std::nullopt;
        std::vector<uint8_t> bytes(size);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::pread(m_file->get(), bytes.data() + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            done += size_t(n);
        }
        return bytes;
    }

private:
    std::optional<FileDescriptor> m_file;
};

uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

struct Section {
    uint32_t address;
    uint32_t virtual_size;
    uint32_t raw_size;
    uint32_t raw_offset;
};

struct Image {
    std::vector<Section> sections;
    uint32_t resource_rva = 0;

    // The file offset of `size` bytes at a relative virtual address, when they lie in one section's
    // file data.
    std::optional<uint64_t> offset_of(uint32_t rva, uint32_t size) const
    {
        for (auto& s : sections) {
            uint64_t span = std::max(s.virtual_size, s.raw_size);
            if (rva >= s.address && uint64_t(rva) - s.address < span) {
                uint64_t into = uint64_t(rva) - s.address;
                if (into + size > s.raw_size)
                    return std::nullopt;
                return uint64_t(s.raw_offset) + into;
            }
        }
        return std::nullopt;
    }
};

std::optional<Image> read_headers(FileBytes& file)
{
    auto dos = file.read(0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return std::nullopt;
    uint32_t pe_at = u32(*dos, 0x3C);
    auto coff = file.read(pe_at, 24);
    if (!coff || u32(*coff, 0) != 0x00004550) // "PE\0\0"
        return std::nullopt;
    uint16_t section_count = u16(*coff, 6);
    uint16_t optional_size = u16(*coff, 20);
    auto optional = file.read(uint64_t(pe_at) + 24, optional_size);
    if (!optional || optional_size < 2)
        return std::nullopt;
    uint16_t magic = u16(*optional, 0);
    size_t count_at = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
    if (count_at == 0 || optional_size < count_at + 4)
        return std::nullopt;
    uint32_t directory_count = u32(*optional, count_at);
    size_t resource_entry = count_at + 4 + 2 * 8;
    if (directory_count < 3 || optional_size < resource_entry + 8)
        return std::nullopt;

    Image image;
    image.resource_rva = u32(*optional, resource_entry);
    if (image.resource_rva == 0)
        return std::nullopt;
    auto table = file.read(uint64_t(pe_at) + 24 + optional_size, uint32_t(section_count) * 40);
    if (!table)
        return std::nullopt;
    for (uint16_t i = 0; i < section_count; ++i) {
        size_t at = size_t(i) * 40;
        image.sections.push_back(
            {u32(*table, at + 12), u32(*table, at + 8), u32(*table, at + 16), u32(*table, at + 20)});
    }
    return image;
}

// Follows the first entry of a resource directory whose id is `id` (any entry when `id` is
// nullopt); the entry's offset field, relative to the resource root.
std::optional<uint32_t> resource_child(
    FileBytes& file, const Image& image, uint32_t directory, std::optional<uint32_t> id)
{
    auto at = image.offset_of(image.resource_rva + directory, 16);
    if (!at)
        return std::nullopt;
    auto head = file.read(*at, 16);
    if (!head)
        return std::nullopt;
    uint32_t count = uint32_t(u16(*head, 12)) + u16(*head, 14);
    if (count == 0 || count > max_directory_entries)
        return std::nullopt;
    auto entries_at = image.offset_of(image.resource_rva + directory + 16, count * 8);
    if (!entries_at)
        return std::nullopt;
    auto entries = file.read(*entries_at, count * 8);
    if (!entries)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = u32(*entries, i * 8);
        if (!id || ((name & 0x80000000u) == 0 && name == *id))
            return u32(*entries, i * 8 + 4);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> version_block(FileBytes& file, const Image& image)
{
    // Type, then name, then language; the first two lead to directories, the last to the data.
    auto by_type = resource_child(file, image, 0, rt_version);
    if (!by_type || !(*by_type & 0x80000000u))
        return std::nullopt;
    auto by_name = resource_child(file, image, *by_type & 0x7FFFFFFFu, std::nullopt);
    if (!by_name || !(*by_name & 0x80000000u))
        return std::nullopt;
    auto by_language = resource_child(file, image, *by_name & 0x7FFFFFFFu, std::nullopt);
    if (!by_language || (*by_language & 0x80000000u))
        return std::nullopt;
    auto entry_at = image.offset_of(image.resource_rva + *by_language, 16);
    if (!entry_at)
        return std::nullopt;
    auto entry = file.read(*entry_at, 16);
    if (!entry)
        return std::nullopt;
    uint32_t data_rva = u32(*entry, 0);
    uint32_t size = u32(*entry, 4);
    if (size < 6 || size > max_version_block)
        return std::nullopt;
    auto data_at = image.offset_of(data_rva, size);
    if (!data_at)
        return std::nullopt;
    return file.read(*data_at, size);
}

// One node of the version block: wLength, wValueLength, wType, a NUL-terminated UTF-16 key,
// padding to 32 bits, the value, padding, then child nodes up to wLength.
struct Node {
    size_t start;
    size_t end;
    std::u16string key;
    size_t value_start;
    size_t children_start;
};

size_t align4(size_t at) { return (at + 3) & ~size_t(3); }

std::optional<Node> read_node(const std::vector<uint8_t>& b, size_t start, size_t limit)
{
    if (start + 6 > limit)
        return std::nullopt;
    size_t length = u16(b, start);
    if (length < 6 || start + length > limit)
        return std::nullopt;
    Node node{start, start + length, {}, 0, 0};
    uint16_t value_length = u16(b, start + 2);
    uint16_t type = u16(b, start + 4);
    size_t at = start + 6;
    for (;;) {
        if (at + 2 > node.end)
            return std::nullopt;
        char16_t unit = char16_t(u16(b, at));
        at += 2;
        if (unit == 0)
            break;
        node.key += unit;
    }
    node.value_start = std::min(align4(at), node.end);
    // Text values count UTF-16 units, binary ones bytes.
    size_t value_bytes = type == 1 ? size_t(value_length) * 2 : value_length;
    node.children_start = std::min(align4(node.value_start + value_bytes), node.end);
    return node;
}

std::vector<Node> children(const std::vector<uint8_t>& b, const Node& parent)
{
    std::vector<Node> out;
    size_t at = parent.children_start;
    while (at < parent.end && out.size() < 4096) {
        auto child = read_node(b, at, parent.end);
        if (!child)
            break;
        out.push_back(*child);
        at = align4(child->end);
    }
    return out;
}

// The value of a text node, up to its first NUL (some tools count its length in bytes).
std::u16string text_value(const std::vector<uint8_t>& b, const Node& node)
{
    std::u16string out;
    for (size_t at = node.value_start; at + 2 <= node.end; at += 2) {
        char16_t unit = char16_t(u16(b, at));
        if (unit == 0)
            break;
        out += unit;
    }
    return out;
}

std::u16string hex8(uint32_t value)
{
    const char* digits = "0123456789abcdef";
    std::u16string out(8, u'0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        out[size_t(i)] = char16_t(digits[value & 0xF]);
    return out;
}

std::optional<std::string> product_version(const std::vector<uint8_t>& b)
{
    auto root = read_node(b, 0, b.size());
    if (!root || !equals_ignoring_ascii_case(root->key, u"VS_VERSION_INFO"))
        return std::nullopt;

    // Tables in the order the system's own lookup prefers them: the first declared translation,
    // then the usual English ones; any other table after those.
    std::vector<std::u16string> preferred;
    std::vector<Node> tables;
    size_t declared = 0;
    for (auto& child : children(b, *root)) {
        if (equals_ignoring_ascii_case(child.key, u"VarFileInfo")) {
            for (auto& var : children(b, child)) {
                if (!equals_ignoring_ascii_case(var.key, u"Translation"))
                    continue;
                for (size_t at = var.value_start; at + 4 <= var.children_start; at += 4) {
                    uint32_t language = u16(b, at);
                    uint32_t code_page = u16(b, at + 2);
                    preferred.insert(
                        preferred.begin() + std::ptrdiff_t(declared++), hex8((language << 16) | code_page));
                }
            }
        } else if (equals_ignoring_ascii_case(child.key, u"StringFileInfo")) {
            for (auto& table : children(b, child))
                tables.push_back(table);
        }
    }
    for (auto name : {u"040904b0", u"040904e4", u"04090000"})
        preferred.emplace_back(name);

    auto find_in = [&](const Node& table) -> std::optional<std::string> {
        for (auto& text : children(b, table)) {
            if (equals_ignoring_ascii_case(text.key, u"ProductVersion"))
                return utf16_to_utf8(text_value(b, text));
        }
        return std::nullopt;
    };
    for (auto& name : preferred) {
        for (auto& table : tables) {
            if (equals_ignoring_ascii_case(table.key, name)) {
                if (auto found = find_in(table))
                    return found;
            }
        }
    }
    for (auto& table : tables) {
        if (auto found = find_in(table))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> read_pe_product_version(const std::filesystem::path& executable)
{
    FileBytes file(executable);
    if (!file.is_open())
        return std::nullopt;
    auto image = read_headers(file);
    if (!image)
        return std::nullopt;
    auto block = version_block(file, *image);
    if (!block)
        return std::nullopt;
    return product_version(*block);
}

} // namespace velmora::platform
