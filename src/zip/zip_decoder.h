#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"

namespace velmora::zip {

// Where a decoder's compressed bytes come from (an entry's raw data, or memory in tests).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to out.size() bytes; 0 means the end of the data. The error is the reader's text.
    virtual Result<size_t> read(std::span<uint8_t> out) = 0;
};

// The compressed bytes, pulled from a ByteSource in large blocks so the decoders see long runs.
class InputBuffer {
public:
    explicit InputBuffer(ByteSource& source, size_t block_size = 128 * 1024);

    // The bytes not consumed yet; empty only at the end of the data.
    Result<std::span<const uint8_t>> available();
    void consume(size_t count) { m_pos += count; }

    // Direct access for BitReader and the decoders' hot loops.
    const uint8_t* pos() const { return m_buffer.get() + m_pos; }
    const uint8_t* end() const { return m_buffer.get() + m_end; }
    void set_pos(const uint8_t* p) { m_pos = static_cast<size_t>(p - m_buffer.get()); }
    // Reads the next block when everything is consumed; false at the end of the data.
    Result<bool> refill();

private:
    ByteSource& m_source;
    // Never read beyond m_end, so never cleared: a small entry's block costs only its allocation.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_size;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_at_end = false;
};

// One compression method: turns the raw bytes of one entry into its content.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes up to out.size() bytes of content; 0 only once the compressed stream has ended.
    virtual Result<size_t> read(std::span<uint8_t> out) = 0;
};

// Our own decoders, one file per method: libzip only hands over an entry's stored bytes. nullptr
// for a method none of them knows. `size` is the entry's recorded uncompressed size.
bool has_own_decoder(uint16_t method);
std::unique_ptr<Decoder> make_decoder(uint16_t method, InputBuffer& input, uint64_t size);

// An upper bound of the memory the decoder of `method` takes for one entry, from the first bytes
// of its stored data (`head`, as many as the entry has up to a few KiB) and its recorded size: what
// its header says of a dictionary or window, else the method's usual need.
uint64_t decoder_memory(uint16_t method, std::span<const uint8_t> head, uint64_t size);

std::unique_ptr<Decoder> make_stored_decoder(InputBuffer& input);
std::unique_ptr<Decoder> make_deflate_decoder(InputBuffer& input);
std::unique_ptr<Decoder> make_deflate64_decoder(InputBuffer& input);
std::unique_ptr<Decoder> make_bzip2_decoder(InputBuffer& input);
std::unique_ptr<Decoder> make_lzma_decoder(InputBuffer& input, uint64_t size);
std::unique_ptr<Decoder> make_xz_decoder(InputBuffer& input);
std::unique_ptr<Decoder> make_zstd_decoder(InputBuffer& input);

uint64_t inflate_memory(std::span<const uint8_t> head, uint64_t size);
uint64_t bzip2_memory(std::span<const uint8_t> head, uint64_t size);
uint64_t lzma_memory(std::span<const uint8_t> head, uint64_t size);
uint64_t xz_memory(std::span<const uint8_t> head, uint64_t size);
uint64_t zstd_memory(std::span<const uint8_t> head, uint64_t size);

// Texts of the reader's own errors.
namespace reader_text {
inline constexpr const char* password_required = "Password required to decrypt file";
inline constexpr const char* method_not_supported = "Compression method not supported";
inline constexpr const char* corrupt_data = "Compressed data invalid";
inline constexpr const char* truncated_data = "Premature end of compressed data";
inline constexpr const char* size_mismatch = "Entry size differs from the recorded size";
inline constexpr const char* crc_error = "CRC error";
inline constexpr const char* inconsistent = "Zip archive inconsistent";
inline constexpr const char* not_zip = "Not a zip archive";
inline constexpr const char* premature_end = "Premature end of file";
inline constexpr const char* overlapping = "Zip archive inconsistent: entries overlap";
inline constexpr const char* out_of_memory = "Out of memory";
inline constexpr const char* local_header_mismatch
    = "Zip archive inconsistent: local header differs from the central directory";
inline constexpr const char* encrypted_directory = "Encrypted central directory not supported";
} // namespace reader_text

} // namespace velmora::zip
