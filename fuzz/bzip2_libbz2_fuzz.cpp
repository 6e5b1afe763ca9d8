// Differential libFuzzer target: the same bytes as a bzip2 stream to our decoder and to libbz2's
// (BZ2_bzDecompress). Both must give the same content, or both refuse the stream; anything else is
// a finding, as is any crash or sanitizer report. As ours does, the reference goes on into a next
// stream when one starts right after a stream's end ("BZh1" to "BZh9"), and ignores other bytes there.
//
// One difference is known and allowed: the randomised blocks of very old encoders, which libbz2
// still decodes, are refused by ours as a method it does not support.

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "zip/zip_decoder.h"

namespace {

using namespace velmora;

// bzip2 expands a few bytes into many megabytes: past this both are compared only so far.
constexpr size_t output_limit = 8 * 1024 * 1024;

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

enum class End { ended, refused, limit };

struct Outcome {
    End end = End::refused;
    std::string content;
    std::string error;
};

Outcome ours(std::span<const uint8_t> bytes, size_t input_block)
{
    MemorySource source(bytes);
    zip::InputBuffer input(source, input_block);
    auto decoder = zip::make_bzip2_decoder(input);
    Outcome outcome;
    uint8_t chunk[8191];
    while (outcome.content.size() < output_limit) {
        auto count = decoder->read(chunk);
        if (!count) {
            outcome.error = count.error().text;
            return outcome;
        }
        if (*count == 0) {
            outcome.end = End::ended;
            return outcome;
        }
        outcome.content.append(reinterpret_cast<const char*>(chunk), *count);
    }
    outcome.end = End::limit;
    return outcome;
}

bool starts_stream(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 4 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1'
        && bytes[3] <= '9';
}

Outcome libbz2(std::span<const uint8_t> bytes)
{
    Outcome outcome;
    char chunk[65536];
    // An empty input is no stream at all, as ours says.
    bool first = true;
    while (first || starts_stream(bytes)) {
        first = false;
        bz_stream stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            std::abort();
        stream.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data()));
        stream.avail_in = static_cast<unsigned>(bytes.size());
        int status = BZ_OK;
        while (status == BZ_OK && outcome.content.size() < output_limit) {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            status = BZ2_bzDecompress(&stream);
            outcome.content.append(chunk, sizeof chunk - stream.avail_out);
            if (status == BZ_OK && stream.avail_out != 0 && stream.avail_in == 0)
                break; // all input taken, no end: the stream is cut short
        }
        size_t used = bytes.size() - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
        if (status != BZ_STREAM_END) {
            outcome.end = outcome.content.size() >= output_limit ? End::limit : End::refused;
            return outcome;
        }
        bytes = bytes.subspan(used);
    }
    outcome.end = End::ended;
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    Outcome reference = libbz2(bytes);
    size_t input_block = size > 0 ? 64 + data[0] % 64 : 64;
    Outcome own = ours(bytes, input_block);
    if (own.end == End::limit || reference.end == End::limit) {
        // Compared as far as both went.
        size_t common = std::min(own.content.size(), reference.content.size());
        if (own.end != End::refused && reference.end != End::refused
            && std::memcmp(own.content.data(), reference.content.data(), common) != 0) {
            size_t at = 0;
            while (own.content[at] == reference.content[at])
                ++at;
            std::fprintf(stderr, "ours: %d, %zu bytes; libbz2: %d, %zu bytes; they differ at byte %zu\n", int(own.end),
                own.content.size(), int(reference.end), reference.content.size(), at);
            std::abort();
        }
        return 0;
    }
    if (own.end == End::refused && reference.end == End::ended && own.error == zip::reader_text::method_not_supported)
        return 0;
    if (own.end != reference.end || (own.end == End::ended && own.content != reference.content)) {
        std::fprintf(stderr, "ours: %d, %zu bytes (%s); libbz2: %d, %zu bytes (%s)\n", int(own.end), own.content.size(),
            own.error.c_str(), int(reference.end), reference.content.size(),
            reference.content == own.content ? "the same content" : "other content");
        std::abort();
    }
    return 0;
}
