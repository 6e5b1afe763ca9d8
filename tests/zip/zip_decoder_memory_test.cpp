/*
 * Checks the memory estimate that decoder_memory gives from a method number, the first bytes of
 * the compressed data and the content size. Small builders produce just enough of the LZMA, XZ and
 * Zstandard headers to state a dictionary or window size, and a table pairs each head with the
 * range its estimate must fall in. No data is decompressed.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip/zip_decoder.h"
#include "zip/zip_test_support.h"

namespace velmora {

namespace {

// The 64-bit type matters: 3072 * MiB is 3 GiB, which a signed 32-bit product could not hold.
constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

std::string le32(uint32_t value)
{
    // Lowest byte first: 64 MiB is 0x04000000 and becomes 00 00 00 04.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Method 14's header: encoder version, properties size, lc/lp/pb, dictionary size.
std::string lzma_header(uint32_t dictionary) { return std::string("\x10\x02\x05\x00\x5D", 5) + le32(dictionary); }

// An .xz stream header and the first block header, one LZMA2 filter whose dictionary byte is given.
std::string xz_head(uint8_t dictionary_byte)
{
    // The explicit length is needed because the text starts with a zero byte, where a plain
    // literal would end at once and give an empty string.
    std::string flags("\x00\x04", 2); // CRC64
    // The literal is split after \xFD because the following 7 would otherwise be read as another
    // hex digit of the escape.
    std::string out = std::string("\xFD"
                                  "7zXZ\x00",
                          6)
        + flags + le32(ziptest::crc_of(flags));
    std::string block("\x02\x00\x21\x01", 4); // header size (2+1)*4, one filter, LZMA2, one property byte
    block += char(dictionary_byte);
    block += std::string(3, '\0'); // padding to 12 bytes less the CRC
    // The checksum covers the 8 block bytes built so far and brings the block header to 12. With
    // the 12-byte stream header the result is 24 bytes, so cutting it to 20 removes exactly this
    // checksum.
    return out + block + le32(ziptest::crc_of(block));
}

std::string zstd_head(uint8_t descriptor, std::string rest)
{
    return std::string("\x28\xB5\x2F\xFD", 4) + char(descriptor) + rest;
}

// Both bounds are inclusive, so 0 and 0 demand an estimate of exactly zero, and `size` is the
// uncompressed size that can cap a dictionary.
struct MemoryCase {
    const char* what;
    uint16_t method;
    std::string head;
    uint64_t size;
    uint64_t at_least;
    uint64_t at_most;
};

} // namespace

TEST(DecoderMemory, ComesFromTheHeadersDictionaryOrWindow)
{
    const MemoryCase cases[] = {
        {"stored", 0, "anything", 1000, 0, 0},
        {"deflate", 8, "", 100 * MiB, 64 * KiB, 1 * MiB},
        {"deflate64", 9, "", 100 * MiB, 64 * KiB, 1 * MiB},
        {"bzip2, a small entry", 12, "BZh9", 10 * KiB, 0, 1 * MiB},
        {"bzip2, a full block", 12, "BZh9", 100 * MiB, 7 * MiB, 9 * MiB},
        {"LZMA, 64 MiB dictionary", 14, lzma_header(64 * MiB), 100 * MiB, 64 * MiB, 80 * MiB},
        {"LZMA, the dictionary cut to the content", 14, lzma_header(64 * MiB), 10 * KiB, 0, 1 * MiB},
        {"LZMA, no header", 14, "\x10", 100 * MiB, 0, 1 * MiB},
        {"LZMA, a 4 GiB dictionary held to 1.5 GiB", 14, lzma_header(0xFFFFFFFF), 3072 * MiB, 1536 * MiB, 1600 * MiB},
        // Dictionary byte 38: 2 << (38 / 2 + 11) = 2 GiB; 26: 2 << 24 = 32 MiB.
        {"XZ, 32 MiB dictionary", 95, xz_head(26), 100 * MiB, 32 * MiB, 40 * MiB},
        {"XZ, 1 GiB dictionary", 95, xz_head(36), 100 * MiB, 1024 * MiB, 1100 * MiB},
        // Past 1.5 GiB the decoder fails at once, taking next to nothing.
        {"XZ, 2 GiB dictionary", 95, xz_head(38), 100 * MiB, 0, 1 * MiB},
        {"XZ, damaged block header", 95, xz_head(26).substr(0, 20) + "xxxx", 100 * MiB, 0, 1 * MiB},
        {"Zstandard, 8 MiB window", 93, zstd_head(0x00, "\x68"), 100 * MiB, 8 * MiB, 9 * MiB},
        {"Zstandard, window past the limit", 93, zstd_head(0x00, "\xF8"), 100 * MiB, 128 * MiB, 129 * MiB},
        {"Zstandard, one segment of 1256 bytes", 93, zstd_head(0x60, std::string("\xE8\x02", 2)), 1256, 0, 1 * MiB},
    };
    for (auto& c : cases) {
        auto head = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size());
        uint64_t memory = zip::decoder_memory(c.method, head, c.size);
        EXPECT_GE(memory, c.at_least) << c.what;
        EXPECT_LE(memory, c.at_most) << c.what;
    }
}

} // namespace velmora
