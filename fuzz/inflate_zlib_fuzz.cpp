// Differential libFuzzer target: the same bytes as a raw deflate stream to our inflate and to
// zlib's (inflateInit2 with negative window bits). Both must give the same content, or both refuse
// the stream; anything else is a finding, as is any crash or sanitizer report.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <zlib.h>

#include "zip/zip_decoder.h"

namespace {

using namespace velmora;

// Inputs stay small (-max_len in fuzz/run), and deflate expands at most about 1032 times: no
// stream ever reaches the limit, so "refused" and "ended" are always both known.
constexpr size_t output_limit = 16 * 1024 * 1024;

class MemorySource final : public zip::ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : m_bytes(bytes) { }
    Result<size_t> read(std::span<uint8_t> out) override
    {
        size_t count = std::min(out.size(), m_bytes.size());
        std::memcpy(out.data(), m_bytes.data(), count);
        m_bytes = m_bytes.subspan(count);
        return count;
    }

private:
    std::span<const uint8_t> m_bytes;
};

struct Outcome {
    bool ended = false; // the final block came; else the stream was refused
    std::string content;
    std::string error;
};

Outcome ours(std::span<const uint8_t> bytes, size_t input_block)
{
    MemorySource source(bytes);
    zip::InputBuffer input(source, input_block);
    auto decoder = zip::make_deflate_decoder(input);
    Outcome outcome;
    uint8_t chunk[8191];
    while (outcome.content.size() <= output_limit) {
        auto count = decoder->read(chunk);
        if (!count) {
            outcome.error = count.error().text;
            return outcome;
        }
        if (*count == 0) {
            outcome.ended = true;
            return outcome;
        }
        outcome.content.append(reinterpret_cast<const char*>(chunk), *count);
    }
    std::abort(); // past the bound: the decoder made up content
}

Outcome zlib(std::span<const uint8_t> bytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        std::abort();
    Outcome outcome;
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    uint8_t chunk[65536];
    int status = Z_OK;
    while (status == Z_OK && outcome.content.size() <= output_limit) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        outcome.content.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
        if (status == Z_OK && stream.avail_out != 0 && stream.avail_in == 0)
            break; // all input taken, no end: the stream is cut short
    }
    outcome.ended = status == Z_STREAM_END;
    inflateEnd(&stream);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    Outcome reference = zlib(bytes);
    // Input blocks of every size make the decoder refill in the middle of a symbol too.
    size_t input_block = size > 0 ? 64 + data[0] % 64 : 64;
    Outcome own = ours(bytes, input_block);
    if (own.ended != reference.ended || (own.ended && own.content != reference.content)) {
        std::fprintf(stderr, "ours: %s, %zu bytes%s%s; zlib: %s, %zu bytes (%s)\n", own.ended ? "ended" : "refused",
            own.content.size(), own.error.empty() ? "" : ", ", own.error.c_str(), reference.ended ? "ended" : "refused",
            reference.content.size(), reference.content == own.content ? "the same content" : "other content");
        std::abort();
    }
    return 0;
}
