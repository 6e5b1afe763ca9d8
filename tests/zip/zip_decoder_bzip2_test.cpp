/*
 * Python's bz2 module writes sample streams into a temporary folder once per suite, and the
 * samples are then held in memory for the tests. Each test passes compressed bytes through
 * decode(), which pulls pieces from the bzip2 decoder until a read returns zero bytes. Intact
 * streams must give back the raw bytes exactly, while damaged copies of one good stream must end
 * in an error, with its text checked where the cause is certain. Running the suite needs python3.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "helpers/child_process.h"
#include "zip/zip_decoder.h"
#include "zip_test_support.h"

namespace velmora::zip {

namespace {

using ziptest::MemorySource;
using ziptest::TempDir;

// Decodes a whole stream. Small input blocks and odd output pieces make every refill and every
// pause in the middle of a block happen many times.
Result<std::string> decode(const std::string& compressed, size_t input_block = 1000, size_t piece = 8191)
{
    // MemorySource keeps a reference to the string, the buffer reads from the source and the
    // decoder from the buffer. The caller's string must therefore outlive this call, which a
    // temporary argument does.
    MemorySource source(compressed);
    InputBuffer input(source, input_block);
    auto decoder = make_bzip2_decoder(input);
    std::string out;
    std::vector<uint8_t> chunk(piece);
    // Far more than any case holds: a decoder that never ends fails instead of hanging.
    while (out.size() < 64 * 1024 * 1024) {
        // TRY returns a decoder error straight to the caller, so whatever was already gathered in
        // `out` is dropped and a late failure never looks like a short success.
        size_t count = TRY(decoder->read(chunk));
        if (count == 0)
            return out;
        out.append(reinterpret_cast<const char*>(chunk.data()), count);
    }
    return fail("no end");
}

// Inputs and their compressed forms, made by Python's bz2 module: name.raw and name.bz2.
const char* const make_cases_script = R"(
import bz2, os, random, sys
out = sys.argv[1]
rng = random.Random(5)
words = [b"portable ", b"velmora ", b"archive ", b"\n", b"liros ", b"0123 ", b"block "]
text = b"".join(rng.choice(words) for _ in range(70000))
noise = bytes(rng.getrandbits(8) for _ in range(150000))
runs = b"a" * 1000 + b"b" * 300 + b"c" * 4 + b"d" * 5 + b"e" * 259 + b"\0" * 100000 + b"f"
cases = {
    "empty": (b"", 9),
    "one byte": (b"x", 9),
    "runs": (runs, 9),
    "all byte values": (bytes(range(256)) * 40 + bytes(range(255, -1, -1)), 9),
    "blocks at level 1": (text, 1),
    "noise": (noise, 1),
    "text at level 9": (text, 9),
}
for name, (data, level) in cases.items():
    open(os.path.join(out, name + ".raw"), "wb").write(data)
    open(os.path.join(out, name + ".bz2"), "wb").write(bz2.compress(data, level))
parts = [b"first stream ", b"", runs]
open(os.path.join(out, "concatenated.raw"), "wb").write(b"".join(parts))
open(os.path.join(out, "concatenated.bz2"), "wb").write(b"".join(bz2.compress(p) for p in parts))
)";

struct Sample {
    std::string raw;
    std::string compressed;
};

std::map<std::string, Sample> make_cases(const TempDir& dir)
{
    auto script = dir / "make_cases.py";
    test::write_file(script, make_cases_script);
    // An ASSERT macro cannot be used in a function that returns a value, so a failed script is
    // recorded here and the loop still runs over whatever files exist.
    EXPECT_EQ(test::run_program({"python3", script.string(), dir.path().string()}).exit_code, 0);
    std::map<std::string, Sample> cases;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        // The script and the .raw files share this folder, so walking only the .bz2 files gives
        // one entry per sample.
        if (entry.path().extension() != ".bz2")
            continue;
        auto stem = entry.path().stem().string();
        cases[stem] = {test::read_file(dir / (stem + ".raw")).value_or(""), test::read_file(entry.path()).value_or("")};
    }
    // Seven entries come from the script's `cases` table and the eighth is "concatenated". A
    // sample added to the script must be counted here too.
    EXPECT_EQ(cases.size(), 8u);
    return cases;
}

} // namespace

// The streams are made once for all tests; the temporary home lives only as long as the suite.
class Bzip2Decoder : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before make_cases writes into it. Afterwards the map holds full
        // copies of the contents, so the tests never go back to the files.
        s_dir = std::make_unique<TempDir>();
        s_cases = make_cases(*s_dir);
    }
    static void TearDownTestSuite()
    {
        s_cases.clear();
        s_dir.reset();
    }
    static const std::map<std::string, Sample>& cases() { return s_cases; }

private:
    static inline std::unique_ptr<TempDir> s_dir;
    static inline std::map<std::string, Sample> s_cases;
};

TEST_F(Bzip2Decoder, DecodesPythonStreamsByteExact)
{
    for (const auto& [name, sample] : cases()) {
        SCOPED_TRACE(name);
        auto decoded = decode(sample.compressed);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
        // The sizes are compared on their own so that a mismatch prints two numbers; the contents
        // go through EXPECT_TRUE, which keeps large binary strings out of the failure output.
        EXPECT_EQ(decoded->size(), sample.raw.size());
        EXPECT_TRUE(*decoded == sample.raw);
        // One large input block and one byte at a time out.
        if (sample.raw.size() < 200000) {
            // A piece of 1 means one read call per output byte. The size limit leaves out the two
            // text samples, each roughly 430,000 bytes long.
            auto bytewise = decode(sample.compressed, 1 << 20, 1);
            ASSERT_TRUE(bytewise.has_value()) << bytewise.error().text;
            EXPECT_TRUE(*bytewise == sample.raw);
        }
    }
}

TEST_F(Bzip2Decoder, BytesAfterTheLastStreamThatStartNoStreamAreIgnored)
{
    const Sample& sample = cases().at("one byte");
    // The suffix does not begin with "BZh", so decoding must end after the first stream with
    // success. In "concatenated", by contrast, more streams follow and must be decoded too.
    auto decoded = decode(sample.compressed + "trailing junk");
    ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
    EXPECT_EQ(*decoded, sample.raw);
}

TEST_F(Bzip2Decoder, DamagedStreamsFailWithoutCrashing)
{
    const std::string& good = cases().at("blocks at level 1").compressed;
    // Works on a fresh copy each time, so the cases stay independent. flipped(12, 3) hits the
    // stored block CRC in bytes 10 to 13: the data still decodes but no longer matches its
    // checksum.
    auto flipped = [&](size_t byte, int bit) {
        std::string out = good;
        out[byte] = static_cast<char>(out[byte] ^ (1 << bit));
        return out;
    };
    // The first block's header is byte-aligned: "BZh1", the 48-bit mark, the CRC, one bit for
    // randomisation, then the 24-bit origin pointer.
    std::string huge_origin = good;
    // Byte 14 holds the randomisation bit on top and the pointer's first 7 bits below it; bytes 15
    // and 16 hold 16 more, and the top bit of byte 17 the last. Setting all 24 gives 16,777,215,
    // far past a level 1 block of 100,000 bytes, while the OR masks leave the neighbouring fields
    // as they were.
    huge_origin[14] = static_cast<char>(huge_origin[14] | 0x7F);
    huge_origin[15] = static_cast<char>(0xFF);
    huge_origin[16] = static_cast<char>(0xFF);
    huge_origin[17] = static_cast<char>(huge_origin[17] | 0x80);
    std::string randomised = good;
    randomised[14] = static_cast<char>(randomised[14] | 0x80);

    struct Case {
        const char* label;
        std::string input;
        const char* error; // nullptr: any error
    } damaged[] = {
        {"no data", "", reader_text::truncated_data},
        {"header only", good.substr(0, 4), reader_text::truncated_data},
        {"cut in the first block header", good.substr(0, 12), reader_text::truncated_data},
        {"cut in the tables", good.substr(0, 40), reader_text::truncated_data},
        {"cut in the middle", good.substr(0, good.size() / 2), nullptr},
        {"cut before the end", good.substr(0, good.size() - 1), reader_text::truncated_data},
        {"wrong level", "BZh0" + good.substr(4), reader_text::corrupt_data},
        {"not bzip2", "PK\x03\x04" + good.substr(4), reader_text::corrupt_data},
        {"garbage after the header", "BZh9" + std::string(5000, '\x5A'), nullptr},
        {"block CRC changed", flipped(12, 3), reader_text::crc_error},
        {"bit flipped in the data", flipped(good.size() / 3, 5), nullptr},
        {"origin past the block", huge_origin, reader_text::corrupt_data},
        {"randomised block", randomised, reader_text::method_not_supported},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.label);
        auto decoded = decode(c.input);
        // Stops at a stream that wrongly decodes, because the error read below exists only when
        // decoding failed.
        ASSERT_FALSE(decoded.has_value());
        if (c.error) {
            EXPECT_EQ(decoded.error().text, c.error);
        }
    }
}

} // namespace velmora::zip
