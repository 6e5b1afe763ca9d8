#include "zip/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <libdeflate.h>

#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

constexpr uint32_t end_signature = 0x06054b50;
constexpr uint32_t zip64_locator_signature = 0x07064b50;
constexpr uint32_t zip64_end_signature = 0x06064b50;
constexpr uint32_t record_signature = 0x02014b50;
constexpr uint32_t local_signature = 0x04034b50;
constexpr size_t end_size = 22;
constexpr size_t zip64_locator_size = 20;
constexpr size_t zip64_end_size = 56;
constexpr size_t record_size = 46;
constexpr size_t local_header_size = 30;
// The end record stores its comment length in 16 bits, so the record starts at most 22 + 65535 =
// 65557 bytes before the end of the archive.
constexpr size_t max_comment = 0xFFFF;

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters:
// the bytes 50 4B give 0x4B50.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }
uint64_t le64(const uint8_t* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

tl::unexpected<Error> inconsistent() { return fail(reader_text::inconsistent); }

// Sequential reads through a window of the archive.
class SequentialReader {
public:
    SequentialReader(RandomAccess& archive, uint64_t offset, uint64_t length)
        : m_archive(archive), m_offset(offset), m_left(length)
    {
    }

    // Fills out completely or fails; a request beyond the window is refused before anything is
    // copied, so a record cannot run past the directory's declared size.
    Result<void> read(std::span<uint8_t> out)
    {
        if (out.size() > m_left)
            return inconsistent();
        size_t done = 0;
        while (done < out.size()) {
            if (m_pos == m_buffer.size()) {
                // The buffer is used up here, so m_left is exactly what the window still holds in
                // the archive. The block never crosses the window's end, and it is not empty
                // because out still needs bytes that m_left covers.
                size_t block = static_cast<size_t>(std::min<uint64_t>(64 * 1024, m_left));
                m_buffer.resize(block);
                TRY(m_archive.read_at(m_offset, m_buffer));
                m_offset += block;
                m_pos = 0;
            }
            size_t count = std::min(out.size() - done, m_buffer.size() - m_pos);
            std::memcpy(out.data() + done, m_buffer.data() + m_pos, count);
            m_pos += count;
            done += count;
            m_left -= count;
        }
        return {};
    }

private:
    RandomAccess& m_archive;
    uint64_t m_offset;
    uint64_t m_left;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;
};

struct DirectoryLocation {
    uint64_t offset;
    uint64_t size;
    uint64_t count;
};

// The locator sits directly before the end record and points to the ZIP64 end record. A failed
// read gives nullopt just like a missing signature, and the caller then goes on to an earlier
// candidate.
std::optional<DirectoryLocation> locate_zip64(RandomAccess& archive, uint64_t end_offset)
{
    if (end_offset < zip64_locator_size)
        return std::nullopt;
    uint8_t locator[zip64_locator_size];
    if (!archive.read_at(end_offset - zip64_locator_size, locator) || le32(locator) != zip64_locator_signature)
        return std::nullopt;
    uint64_t record_offset = le64(locator + 8);
    uint8_t record[zip64_end_size];
    // Comparing the offset first keeps the subtraction from wrapping; adding the record size to a
    // huge offset could overflow and pass.
    if (record_offset > archive.size() || archive.size() - record_offset < zip64_end_size
        || !archive.read_at(record_offset, record) || le32(record) != zip64_end_signature)
        return std::nullopt;
    return DirectoryLocation{le64(record + 48), le64(record + 40), le64(record + 32)};
}

// The ZIP64 field holds only the values whose 32-bit counterparts are full, without saying which,
// so the caller passes that in. If only the offset is needed, it is the first 8 bytes of the
// field, not the third value.
Result<void> read_zip64_extra(
    std::span<const uint8_t> extra, DirectoryRecord& record, bool need_size, bool need_compressed, bool need_offset)
{
    while (extra.size() >= 4) {
        uint16_t id = le16(extra.data());
        uint16_t length = le16(extra.data() + 2);
        if (extra.size() - 4 < length)
            return inconsistent();
        if (id == 0x0001) {
            auto field = extra.subspan(4, length);
            auto next = [&](uint64_t& value) -> bool {
                if (field.size() < 8)
                    return false;
                value = le64(field.data());
                field = field.subspan(8);
                return true;
            };
            // The order of these tests is the order of the values in the field: each successful
            // next() moves on by 8 bytes. A field too short for a needed value makes the record
            // inconsistent.
            if ((need_size && !next(record.size)) || (need_compressed && !next(record.compressed_size))
                || (need_offset && !next(record.local_offset)))
                return inconsistent();
            return {};
        }
        extra = extra.subspan(4 + length);
    }
    // No ZIP64 field was found, which is fine unless a 32-bit value was full and so has no real
    // value.
    if (need_size || need_compressed || need_offset)
        return inconsistent();
    return {};
}

// The Info-ZIP Unicode Path field: version 1, the CRC-32 of the stored name, the name in UTF-8. A
// field that no longer matches (the name was changed by a tool that knew nothing of it) is ignored.
std::optional<std::string> read_unicode_path(std::span<const uint8_t> extra, std::string_view raw_name)
{
    while (extra.size() >= 4) {
        uint16_t id = le16(extra.data());
        uint16_t length = le16(extra.data() + 2);
        // A field that overruns the extra data ends the search without an error, since the stored
        // name can still be used.
        if (extra.size() - 4 < length)
            return std::nullopt;
        auto field = extra.subspan(4, length);
        // The version byte and the CRC take 5 bytes, so a field of 9 bytes carries a name of 4.
        if (id == 0x7075 && field.size() >= 5 && field[0] == 1
            && le32(field.data() + 1) == libdeflate_crc32(0, raw_name.data(), raw_name.size()))
            return std::string(reinterpret_cast<const char*>(field.data() + 5), field.size() - 5);
        extra = extra.subspan(4 + length);
    }
    return std::nullopt;
}

// Parses exactly location.count records from the given range; one bad record fails the whole walk.
Result<CentralDirectory> walk(RandomAccess& archive, const DirectoryLocation& location)
{
    if (location.offset > archive.size() || archive.size() - location.offset < location.size)
        return inconsistent();
    // Every record takes at least 46 bytes, so the count cannot exceed what the size holds.
    if (location.count > location.size / record_size)
        return inconsistent();
    CentralDirectory directory;
    directory.offset = location.offset;
    // The two checks above bound this reservation by the archive's real size: a directory of 460
    // bytes can claim at most 10 records.
    directory.records.reserve(static_cast<size_t>(location.count));
    SequentialReader reader(archive, location.offset, location.size);
    std::vector<uint8_t> variable;
    for (uint64_t i = 0; i < location.count; ++i) {
        uint8_t fixed[record_size];
        TRY(reader.read(fixed));
        if (le32(fixed) != record_signature)
            return inconsistent();
        DirectoryRecord record;
        record.made_by = le16(fixed + 4);
        record.flags = le16(fixed + 8);
        record.method = le16(fixed + 10);
        record.crc = le32(fixed + 16);
        record.compressed_size = le32(fixed + 20);
        record.size = le32(fixed + 24);
        size_t name_length = le16(fixed + 28);
        size_t extra_length = le16(fixed + 30);
        size_t comment_length = le16(fixed + 32);
        record.external_attributes = le32(fixed + 38);
        record.local_offset = le32(fixed + 42);
        // The comment is not kept, but it must be read too so that the reader stands at the next
        // record's signature.
        variable.resize(name_length + extra_length + comment_length);
        TRY(reader.read(variable));
        record.raw_name.assign(reinterpret_cast<const char*>(variable.data()), name_length);
        // A view into variable, which the next record overwrites; whatever outlives this iteration
        // has to be copied out, as the names are.
        auto extra = std::span<const uint8_t>(variable).subspan(name_length, extra_length);
        // A 32-bit field of all ones means that the real value is in the ZIP64 field; the others
        // already hold theirs.
        TRY(read_zip64_extra(extra, record, record.size == 0xFFFFFFFF, record.compressed_size == 0xFFFFFFFF,
            record.local_offset == 0xFFFFFFFF));
        record.unicode_path = read_unicode_path(extra, record.raw_name);
        directory.records.push_back(std::move(record));
    }
    return directory;
}

} // namespace

Result<CentralDirectory> read_central_directory(RandomAccess& archive, uint64_t entry_count)
{
    uint64_t size = archive.size();
    if (size < end_size)
        return inconsistent();
    uint64_t tail_start = size - std::min<uint64_t>(size, end_size + max_comment);
    std::vector<uint8_t> tail(static_cast<size_t>(size - tail_start));
    TRY(archive.read_at(tail_start, tail));

    // Try the end records from the last one backwards; a comment may hold a stray signature.
    for (size_t at = tail.size() - end_size + 1; at-- > 0;) {
        const uint8_t* end = tail.data() + at;
        if (le32(end) != end_signature)
            continue;
        DirectoryLocation location{le32(end + 16), le32(end + 12), le16(end + 10)};
        bool zip64 = location.offset == 0xFFFFFFFF || location.size == 0xFFFFFFFF || location.count == 0xFFFF;
        if (zip64) {
            auto found = locate_zip64(archive, tail_start + at);
            if (!found)
                continue;
            location = *found;
        }
        // Writers that avoid ZIP64 store a count above 65,535 modulo 65,536; the directory's
        // records themselves then say how many there are, as libzip counted them.
        bool wrapped = !zip64 && entry_count > 0xFFFF && (entry_count & 0xFFFF) == location.count;
        if (location.count != entry_count && !wrapped)
            continue;
        location.count = entry_count;
        auto directory = walk(archive, location);
        if (directory)
            return directory;
    }
    return inconsistent();
}

bool has_encrypted_directory(RandomAccess& archive)
{
    // The first entry's local header: encrypted (bit 0) with strong encryption (bit 6), its CRC and
    // sizes masked (bit 13).
    constexpr uint16_t flags_masked_header = 0x2041;
    uint8_t local[local_header_size];
    if (archive.size() >= local_header_size && archive.read_at(0, local) && le32(local) == local_signature
        && (le16(local + 6) & flags_masked_header) == flags_masked_header)
        return true;
    // A ZIP64 end record that needs version 6.2, the first to encrypt the directory.
    uint64_t size = archive.size();
    if (size < end_size)
        return false;
    uint64_t tail_start = size - std::min<uint64_t>(size, end_size + max_comment);
    std::vector<uint8_t> tail(static_cast<size_t>(size - tail_start));
    if (!archive.read_at(tail_start, tail))
        return false;
    for (size_t at = tail.size() - end_size + 1; at-- > 0;) {
        if (le32(tail.data() + at) != end_signature)
            continue;
        uint64_t end_offset = tail_start + at;
        uint8_t locator[zip64_locator_size];
        uint8_t record[zip64_end_size];
        if (end_offset < zip64_locator_size || !archive.read_at(end_offset - zip64_locator_size, locator)
            || le32(locator) != zip64_locator_signature)
            return false;
        uint64_t record_offset = le64(locator + 8);
        constexpr uint8_t directory_encryption_version = 62;
        return record_offset <= size && size - record_offset >= zip64_end_size && archive.read_at(record_offset, record)
            && le32(record) == zip64_end_signature && (le16(record + 14) & 0xFF) >= directory_encryption_version;
    }
    return false;
}

// Sorts the entries by local offset and requires each to end by the start of the next, and the
// last by the start of the directory. With 100 compressed bytes an entry at 0 takes at least 130,
// so a next entry at 120 is refused, as are two records that share one offset.
Result<void> check_entries_disjoint(const CentralDirectory& directory)
{
    std::vector<std::pair<uint64_t, uint64_t>> spans; // local offset, bytes at least taken
    spans.reserve(directory.records.size());
    for (const auto& record : directory.records)
        spans.emplace_back(record.local_offset, local_header_size + record.compressed_size);
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < spans.size(); ++i) {
        uint64_t limit = i + 1 < spans.size() ? spans[i + 1].first : directory.offset;
        // The first test keeps the unsigned subtraction from wrapping when an entry starts beyond
        // its limit, such as one placed after the directory.
        if (spans[i].first > limit || limit - spans[i].first < spans[i].second)
            return fail(reader_text::overlapping);
    }
    return {};
}

Result<uint64_t> entry_data_offset(RandomAccess& archive, const DirectoryRecord& record)
{
    // The header, its name and (most often) its extra field in one read; a longer extra field
    // takes a second.
    uint64_t at = record.local_offset;
    if (at > archive.size() || archive.size() - at < local_header_size)
        return fail(reader_text::not_zip);
    std::vector<uint8_t> header(
        static_cast<size_t>(std::min<uint64_t>(archive.size() - at, local_header_size + record.raw_name.size() + 64)));
    TRY(archive.read_at(at, header));
    if (le32(header.data()) != local_signature)
        return fail(reader_text::not_zip);
    uint16_t flags = le16(header.data() + 6);
    uint16_t method = le16(header.data() + 8);
    uint32_t crc = le32(header.data() + 14);
    uint64_t compressed_size = le32(header.data() + 18);
    uint64_t size = le32(header.data() + 22);
    size_t name_length = le16(header.data() + 26);
    size_t extra_length = le16(header.data() + 28);
    size_t whole = local_header_size + name_length + extra_length;
    if (header.size() < whole) {
        size_t had = header.size();
        if (archive.size() - at < whole)
            return fail(reader_text::premature_end);
        header.resize(whole);
        TRY(archive.read_at(at + had, std::span<uint8_t>(header).subspan(had)));
    }
    // A streaming reader goes by the local header alone: an archive whose two headers of one entry
    // disagree shows different contents to different readers, so it is refused, not read either way.
    auto mismatch = [] { return fail(reader_text::local_header_mismatch); };
    std::string_view name(reinterpret_cast<const char*>(header.data() + local_header_size), name_length);
    if (name != record.raw_name || method != record.method)
        return mismatch();
    // With a data descriptor the local header's CRC and sizes are left zero by design.
    constexpr uint16_t flag_data_descriptor = 0x0008;
    if (!((flags | record.flags) & flag_data_descriptor)) {
        if (compressed_size == 0xFFFFFFFF || size == 0xFFFFFFFF) {
            DirectoryRecord local;
            auto extra = std::span<const uint8_t>(header).subspan(local_header_size + name_length, extra_length);
            if (!read_zip64_extra(extra, local, true, true, false))
                return mismatch();
            size = local.size;
            compressed_size = local.compressed_size;
        }
        if (crc != record.crc || size != record.size || compressed_size != record.compressed_size)
            return mismatch();
    }
    return at + whole;
}

} // namespace velmora::zip
