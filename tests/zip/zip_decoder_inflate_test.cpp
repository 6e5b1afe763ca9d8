// Our inflate for deflate and Deflate64: streams written bit by bit where the two variants part
// (length code 285, distance codes 30 and 31), zlib's streams decoded byte exact, and a table of
// damaged streams that each variant must refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "zip/zip_decoder.h"
#include "zip_test_support.h"

namespace velmora::zip {

namespace {

using ziptest::MemorySource;

Result<std::string> decode(bool deflate64, const std::string& compressed, size_t input_block = 700, size_t piece = 4093)
{
    MemorySource source(compressed);
    InputBuffer input(source, input_block);
    auto decoder = deflate64 ? make_deflate64_decoder(input) : make_deflate_decoder(input);
    std::string out;
    std::vector<uint8_t> chunk(piece);
    while (out.size() < 64 * 1024 * 1024) {
        size_t count = TRY(decoder->read(chunk));
        if (count == 0)
            return out;
        out.append(reinterpret_cast<const char*>(chunk.data()), count);
    }
    return fail("no end");
}

// Bits in deflate's order: fields from their lowest bit, Huffman codes from their highest.
class BitWriter {
public:
    BitWriter& bits(uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& code(uint32_t value, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            bit((value >> i) & 1);
        return *this;
    }
    BitWriter& bytes(const std::string& data)
    {
        while (m_used != 0)
            bit(0);
        m_out += data;
        return *this;
    }
    // A block of stored bytes, not the last one.
    BitWriter& stored(const std::string& data)
    {
        bits(0, 1).bits(0, 2);
        std::string header;
        uint16_t length = static_cast<uint16_t>(data.size());
        for (uint16_t v : {length, static_cast<uint16_t>(~length)}) {
            header += static_cast<char>(v & 0xFF);
            header += static_cast<char>(v >> 8);
        }
        return bytes(header + data);
    }
    // Fixed Huffman codes: literals 0-143 8 bits from 0x30, 256-279 7 bits from 0, 280-287 8 bits
    // from 0xC0; distances 5 bits.
    BitWriter& fixed_symbol(unsigned symbol)
    {
        if (symbol < 144)
            return code(0x30 + symbol, 8);
        if (symbol < 256)
            return code(0x190 + symbol - 144, 9);
        if (symbol < 280)
            return code(symbol - 256, 7);
        return code(0xC0 + symbol - 280, 8);
    }
    std::string finish()
    {
        while (m_used != 0)
            bit(0);
        return m_out;
    }

private:
    void bit(uint32_t b)
    {
        if (m_used == 0)
            m_out += '\0';
        m_out.back() = static_cast<char>(m_out.back() | (b << m_used));
        m_used = (m_used + 1) % 8;
    }

    std::string m_out;
    unsigned m_used = 0;
};

std::string zlib_raw(const std::string& data, int level)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One final dynamic block with 257 literal/length lengths and `distances` distance lengths, all
// zero but those given (at most 2 bits long), that codes `text` (literals only) and its end. The
// code length code is complete: 0 in one bit, 1 and 2 in two.
std::string dynamic_block(const std::map<unsigned, unsigned>& litlen, unsigned distances, const std::string& text)
{
    BitWriter w;
    w.bits(1, 1).bits(2, 2).bits(0, 5).bits(distances - 1, 5).bits(14, 4);
    const std::map<unsigned, unsigned> codelen_lengths{{0, 1}, {1, 2}, {2, 2}};
    for (unsigned order : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1})
        w.bits(codelen_lengths.contains(order) ? codelen_lengths.at(order) : 0, 3);
    const uint32_t codelen_code[3][2] = {{0, 1}, {2, 2}, {3, 2}};
    for (unsigned i = 0; i < 257 + distances; ++i) {
        unsigned length = i < 257 && litlen.contains(i) ? litlen.at(i) : 0;
        w.code(codelen_code[length][0], codelen_code[length][1]);
    }
    // Canonical codes of the literal/length lengths.
    std::map<unsigned, std::pair<uint32_t, unsigned>> codes;
    uint32_t code = 0;
    for (unsigned length = 1; length <= 2; ++length) {
        for (auto [symbol, l] : litlen) {
            if (l == length)
                codes[symbol] = {code++, length};
        }
        code <<= 1;
    }
    for (unsigned char c : text)
        w.code(codes.at(c).first, codes.at(c).second);
    w.code(codes.at(256).first, codes.at(256).second);
    return w.finish();
}

} // namespace

// Where deflate and Deflate64 part: each stream decodes in one variant as stated, or is refused.
TEST(InflateDecoder, TheVariantsPartAtLengthCode285AndDistanceCodes30And31)
{
    const std::string history = test::sample_content(40000, 4);
    const std::string abc = "abc";
    struct Case {
        const char* label;
        std::string stream;
        std::optional<std::string> deflate;
        std::optional<std::string> deflate64;
    } cases[] = {
        // "abc", then length code 285 at distance 3: 258 bytes in deflate; in Deflate64 it has 16
        // extra bits, here 7, for 3 + 7 = 10 bytes.
        {"length code 285",
            BitWriter()
                .bits(1, 1)
                .bits(1, 2)
                .fixed_symbol('a')
                .fixed_symbol('b')
                .fixed_symbol('c')
                .fixed_symbol(285)
                .bits(7, 16)
                .code(2, 5)
                .fixed_symbol(256)
                .finish(),
            std::nullopt, // the 16 bits read as codes run into a distance code past the history
            abc + "abcabcabca"},
        // 40,000 stored bytes, then a match of 3 at distance code 30 with 14 extra bits of 0:
        // 32,769 back, which only Deflate64 has.
        {"distance code 30",
            BitWriter()
                .stored(history)
                .bits(1, 1)
                .bits(1, 2)
                .fixed_symbol(257)
                .code(30, 5)
                .bits(0, 14)
                .fixed_symbol(256)
                .finish(),
            std::nullopt, history + history.substr(40000 - 32769, 3)},
        // Distance code 31 with 14 extra bits of 100: 49,153 + 100 back, past the 40,000 bytes.
        {"distance code 31 past the history",
            BitWriter()
                .stored(history)
                .bits(1, 1)
                .bits(1, 2)
                .fixed_symbol(257)
                .code(31, 5)
                .bits(100, 14)
                .fixed_symbol(256)
                .finish(),
            std::nullopt, std::nullopt},
        // Distance codes 30 and 31 counted in a dynamic block's header (HDIST 31 and 32).
        {"31 distance codes", dynamic_block({{'a', 1}, {256, 1}}, 31, "a"), std::nullopt, "a"},
        {"32 distance codes", dynamic_block({{'a', 1}, {256, 1}}, 32, "aa"), std::nullopt, "aa"},
        {"30 distance codes", dynamic_block({{'a', 1}, {256, 1}}, 30, "a"), "a", "a"},
        // One code of one bit is how some writers code a block with a single symbol.
        {"a single literal/length code of one bit", dynamic_block({{256, 1}}, 1, ""), "", ""},
        {"distance code 29 within the history",
            BitWriter()
                .stored(history)
                .bits(1, 1)
                .bits(1, 2)
                .fixed_symbol(257)
                .code(29, 5)
                .bits(5, 13)
                .fixed_symbol(256)
                .finish(),
            history + history.substr(40000 - 24582, 3), history + history.substr(40000 - 24582, 3)},
    };
    for (const auto& c : cases) {
        for (bool deflate64 : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (deflate64 ? ", Deflate64" : ", deflate"));
            const auto& expected = deflate64 ? c.deflate64 : c.deflate;
            auto decoded = decode(deflate64, c.stream);
            ASSERT_EQ(decoded.has_value(), expected.has_value()) << (decoded ? "decoded" : decoded.error().text);
            if (decoded) {
                EXPECT_TRUE(*decoded == *expected) << decoded->size() << " bytes, not " << expected->size();
            }
        }
    }
}

TEST(InflateDecoder, ZlibStreamsDecodeByteExact)
{
    std::string text = test::sample_content(300 * 1024, 2);
    std::string noise = test::sample_content(50 * 1024, 8);
    for (char& c : noise)
        c = static_cast<char>(c * 131 + 7);
    for (const std::string* data : {&text, &noise}) {
        for (int level : {0, 1, 9}) {
            SCOPED_TRACE(level);
            auto decoded = decode(false, zlib_raw(*data, level));
            ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
            EXPECT_TRUE(*decoded == *data);
            auto bytewise = decode(false, zlib_raw(data->substr(0, 20000), level), 1 << 20, 1);
            ASSERT_TRUE(bytewise.has_value()) << bytewise.error().text;
            EXPECT_TRUE(*bytewise == data->substr(0, 20000));
        }
    }
}

TEST(InflateDecoder, DamagedStreamsAreRefusedByBothVariants)
{
    const std::string good = zlib_raw(test::sample_content(100 * 1024, 6), 6);
    // A dynamic block's header: final, type 2, then HLIT, HDIST and HCLEN.
    auto dynamic = [](unsigned hlit, unsigned hdist, unsigned hclen) {
        return BitWriter().bits(1, 1).bits(2, 2).bits(hlit, 5).bits(hdist, 5).bits(hclen, 4);
    };
    // The code length code: 18 lengths of 0 and 1 (two codes of one bit: complete), in the
    // format's order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1.
    auto codelen_zero_one = [](BitWriter w) {
        for (unsigned order : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1})
            w.bits(order == 0 || order == 1 ? 1 : 0, 3);
        return w;
    };
    // 257 literal/length lengths and one distance length from symbols 0 ("0") and 1 ("1"),
    // given as a list of ones (every other length zero).
    auto lengths = [](BitWriter w, std::vector<unsigned> ones, unsigned total) {
        for (unsigned i = 0; i < total; ++i) {
            bool one = std::find(ones.begin(), ones.end(), i) != ones.end();
            w.code(one ? 1 : 0, 1);
        }
        return w;
    };
    struct Case {
        const char* label;
        std::string stream;
        const char* error; // nullptr: any error
    } damaged[] = {
        {"no data", "", nullptr},
        {"reserved block type", BitWriter().bits(1, 1).bits(3, 2).finish(), reader_text::corrupt_data},
        {"stored length and its complement disagree",
            BitWriter().bits(1, 1).bits(0, 2).bytes(std::string("\x05\x00\x00\x00", 4)).finish(),
            reader_text::corrupt_data},
        {"cut in a stored block",
            BitWriter()
                .bits(1, 1)
                .bits(0, 2)
                .bytes(std::string("\x05\x00\xfa\xff"
                                   "ab",
                    6))
                .finish(),
            nullptr},
        {"287 length codes", dynamic(30, 0, 14).finish() + std::string(40, '\0'), reader_text::corrupt_data},
        {"code length code incomplete",
            codelen_zero_one(dynamic(0, 0, 14)).finish().substr(0, 3) + std::string(60, '\xff'), nullptr},
        {"no end-of-block code", lengths(codelen_zero_one(dynamic(0, 0, 14)), {0, 1}, 258).finish(),
            reader_text::corrupt_data},
        {"literal/length code incomplete (three codes of one bit is too many, one of two too few)",
            lengths(codelen_zero_one(dynamic(0, 0, 14)), {0, 1, 256}, 258).finish(), reader_text::corrupt_data},
        {"literal/length code incomplete", dynamic_block({{'a', 2}, {256, 1}}, 1, "a"), reader_text::corrupt_data},
        {"a match before any byte",
            BitWriter().bits(1, 1).bits(1, 2).fixed_symbol(257).code(0, 5).fixed_symbol(256).finish(),
            reader_text::corrupt_data},
        {"fixed literal/length code 286",
            BitWriter().bits(1, 1).bits(1, 2).fixed_symbol('a').fixed_symbol(286).code(0, 5).fixed_symbol(256).finish(),
            reader_text::corrupt_data},
        {"cut in the middle", good.substr(0, good.size() / 2), nullptr},
        {"cut before the end", good.substr(0, good.size() - 1), nullptr},
        {"a last block never comes", BitWriter().stored("abc").finish(), nullptr},
    };
    for (const auto& c : damaged) {
        for (bool deflate64 : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (deflate64 ? ", Deflate64" : ", deflate"));
            auto decoded = decode(deflate64, c.stream);
            ASSERT_FALSE(decoded.has_value());
            if (c.error) {
                EXPECT_EQ(decoded.error().text, c.error);
            }
        }
    }
}

} // namespace velmora::zip
