#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::zip {

// The archive's bytes, read at any offset.
class RandomAccess {
public:
    virtual ~RandomAccess() = default;
    virtual uint64_t size() const = 0;
    // Fills `out` completely from `offset`; the error is the reader's text.
    virtual Result<void> read_at(uint64_t offset, std::span<uint8_t> out) = 0;
};

// One central directory record with the facts libzip's interface does not give: the name's exact
// bytes (libzip cuts a name at a NUL), the general purpose flags and the local header offset.
struct DirectoryRecord {
    uint16_t made_by = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t local_offset = 0;
    uint32_t external_attributes = 0;
    std::string raw_name;
    // The name from an Info-ZIP Unicode Path extra field (0x7075), when the field's CRC-32 is that
    // of raw_name: the name a tool stored beside one in its own code page.
    std::optional<std::string> unicode_path;
};

// Where an entry's stored bytes begin, from its local header: the bytes that follow the header's
// name and extra field. A local header whose name, method, or (without a data descriptor) CRC and
// sizes differ from the record is refused. The error is the reader's text.
Result<uint64_t> entry_data_offset(RandomAccess& archive, const DirectoryRecord& record);

struct CentralDirectory {
    uint64_t offset = 0;
    std::vector<DirectoryRecord> records;
};

// Walks the central directory (ZIP64 included) that holds `entry_count` records, the count the
// archive was opened with. Fails with "Zip archive inconsistent" when no end record leads to
// such a directory.
Result<CentralDirectory> read_central_directory(RandomAccess& archive, uint64_t entry_count);

// Whether the archive's central directory is encrypted (strong encryption's masked headers), which
// tells why no directory could be read.
bool has_encrypted_directory(RandomAccess& archive);

// Refuses archives whose entries share bytes: overlapping entries are how small archives expand
// into huge outputs, and no writer produces them.
Result<void> check_entries_disjoint(const CentralDirectory& directory);

} // namespace velmora::zip
