#include <gtest/gtest.h>

#include <string>

#include "zip/zip_bit_reader.h"
#include "zip_test_support.h"

namespace velmora::zip {

namespace {

using ziptest::MemorySource;

// Bit `i` of the stream, counted from the first byte's least or most significant bit.
template<BitOrder order> uint32_t stream_bit(const std::string& bytes, size_t i)
{
    auto byte = static_cast<uint8_t>(bytes[i / 8]);
    return order == BitOrder::lsb_first ? (byte >> (i % 8)) & 1 : (byte >> (7 - i % 8)) & 1;
}

// Reads the whole stream in widths that straddle byte and word boundaries, through input blocks
// small enough that the byte-at-a-time path and the eight-byte loads take turns, and compares
// every value with the stream's bits.
template<BitOrder order> void reads_every_bit_in_order(const std::string& bytes, size_t block)
{
    MemorySource source(bytes);
    InputBuffer input(source, block);
    BitReader<order> reader(input);
    const unsigned widths[] = {1, 5, 13, 32, 7, 20, 3, 16, 9};
    size_t at = 0;
    for (size_t step = 0; at < bytes.size() * 8; ++step) {
        unsigned width = widths[step % std::size(widths)];
        if (at + width > bytes.size() * 8)
            width = unsigned(bytes.size() * 8 - at);
        ASSERT_TRUE(reader.need(width)) << "at bit " << at;
        uint32_t expected = 0;
        for (unsigned k = 0; k < width; ++k) {
            uint32_t bit = stream_bit<order>(bytes, at + k);
            expected = order == BitOrder::lsb_first ? expected | (bit << k) : (expected << 1) | bit;
        }
        ASSERT_EQ(reader.take(width), expected) << "at bit " << at << ", width " << width << ", block " << block;
        at += width;
    }
    EXPECT_FALSE(reader.overran());

    // Past the end: zero bits, counted as overrun, and cut short after more than eight bytes.
    ASSERT_TRUE(reader.need(8));
    EXPECT_EQ(reader.take(8), 0u);
    EXPECT_TRUE(reader.overran());
    for (int i = 0; i < 8 && reader.need(32); ++i)
        reader.take(32);
    EXPECT_FALSE(reader.need(32));
    EXPECT_EQ(reader.failure().text, reader_text::truncated_data);
}

TEST(BitReader, BothOrdersReadEveryBitAcrossInputBlocks)
{
    std::string bytes;
    uint32_t state = 0x12345678;
    for (int i = 0; i < 61; ++i) {
        state = state * 1103515245 + 12345;
        bytes += static_cast<char>(state >> 24);
    }
    for (size_t block : {1, 3, 8, 13, 64}) {
        reads_every_bit_in_order<BitOrder::lsb_first>(bytes, block);
        reads_every_bit_in_order<BitOrder::msb_first>(bytes, block);
    }
}

} // namespace

} // namespace velmora::zip
