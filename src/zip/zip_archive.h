#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velmora::zip {

struct EntryInfo {
    // Decoded as the tool that made the archive meant it (see decode_entry_name); may hold a NUL.
    std::string name;
    uint64_t size = 0;
    uint16_t method = 0;
    // A folder: the name ends with "/" or "\\", or an MS-DOS tool marked it by its attribute.
    bool folder = false;
    bool encrypted = false;
    // Unix mode with the owner's execute bit, from an archive made on a Unix system.
    bool owner_executable = false;
};

class EntryReader;

// A ZIP archive opened for reading: the central directory (ZIP64 included) read once, entries
// opened by index and decompressed while they are read.
class Archive {
public:
    enum class FailedStep { open_file, read_directory };
    struct OpenError {
        FailedStep step;
        std::string text; // the system's or the reader's description
    };

    static tl::expected<Archive, OpenError> open(const std::filesystem::path& path);
    // Reads an archive held in memory; the bytes must outlive the archive.
    static tl::expected<Archive, OpenError> open_memory(std::span<const uint8_t> bytes);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    size_t entry_count() const { return m_entries.size(); }
    const EntryInfo& entry(size_t index) const { return m_entries[index]; }

    // Fails for encrypted entries ("Password required to decrypt file") and methods no decoder
    // knows ("Compression method not supported"). Several threads may open entries at once; each
    // reader is then one thread's.
    Result<EntryReader> open_entry(size_t index) const;

    struct Handle;

private:
    Archive(std::unique_ptr<Handle> handle, std::vector<EntryInfo> entries);
    static tl::expected<Archive, OpenError> open_handle(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
    std::vector<EntryInfo> m_entries;
};

// The content of one entry. Its CRC-32 and size are checked against the directory: a mismatch
// is an error of the read that reaches the end.
class EntryReader {
public:
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Up to out.size() bytes of content; 0 at the end of the entry.
    Result<size_t> read(std::span<uint8_t> out);

    // An upper bound of the memory its decoder will take, from the header at the start of the
    // entry's data (a large LZMA dictionary, a Zstandard window): known before the first read.
    uint64_t memory();

    struct State;

private:
    friend class Archive;
    explicit EntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace velmora::zip
