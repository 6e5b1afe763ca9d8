#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"

namespace velmora::platform {

// A file written and read at offsets, by several threads at once: the pieces of a download that
// arrive out of order. Errors are the system's descriptions, without a prefix.
class RandomAccessFile {
public:
    enum class Mode {
        create, // made empty, or cut to zero length when it exists
        existing, // opened as it is; a missing file is an error
    };

    static Result<RandomAccessFile> open(const std::filesystem::path& path, Mode mode);

    RandomAccessFile(RandomAccessFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = invalid; }
    RandomAccessFile& operator=(RandomAccessFile&&) = delete;
    RandomAccessFile(const RandomAccessFile&) = delete;
    ~RandomAccessFile() { close(); }

    Result<uint64_t> size() const;
    // Grows (with a hole, where the file system allows) or cuts the file to `bytes`.
    Result<void> resize(uint64_t bytes);
    // Writes all of `bytes` at `offset`.
    Result<void> write_at(uint64_t offset, std::span<const char> bytes) const;
    // Fills `into` from `offset`; fewer bytes only at the end of the file.
    Result<size_t> read_at(uint64_t offset, std::span<char> into) const;
    void close();

private:
    static constexpr intptr_t invalid = -1;
    explicit RandomAccessFile(intptr_t handle) : m_handle(handle) { }
    intptr_t m_handle; // a descriptor, or a HANDLE on Windows
};

} // namespace velmora::platform
