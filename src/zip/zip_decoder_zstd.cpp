#include <algorithm>

#include <zstd.h>

#include "zip/zip_decoder.h"

namespace velmora::zip {

namespace {

// Method 93: one or more Zstandard frames, streamed.
class ZstdDecoder final : public Decoder {
public:
    explicit ZstdDecoder(InputBuffer& input) : m_input(input), m_stream(ZSTD_createDStream()) { }
    ~ZstdDecoder() override { ZSTD_freeDStream(m_stream); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    Result<size_t> read(std::span<uint8_t> out) override
    {
        if (!m_stream)
            return fail(reader_text::out_of_memory);
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        while (output.pos == 0 && output.size > 0) {
            auto bytes = TRY(m_input.available());
            if (bytes.empty() && !m_in_frame)
                return 0;
            ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
            size_t hint = ZSTD_decompressStream(m_stream, &output, &input);
            m_input.consume(input.pos);
            if (ZSTD_isError(hint))
                return fail(reader_text::corrupt_data);
            // A non-zero hint means the current frame still wants input or has output pending.
            m_in_frame = hint != 0;
            if (bytes.empty() && output.pos == 0)
                return fail(reader_text::truncated_data);
        }
        return output.pos;
    }

private:
    InputBuffer& m_input;
    ZSTD_DStream* m_stream;
    bool m_in_frame = false;
};

} // namespace

std::unique_ptr<Decoder> make_zstd_decoder(InputBuffer& input) { return std::make_unique<ZstdDecoder>(input); }

// The window the first frame's header asks for (the decoder refuses more than 2^27 bytes, its
// default limit), and the stream's own buffers.
uint64_t zstd_memory(std::span<const uint8_t> head, uint64_t)
{
    constexpr uint64_t buffers = 512 * 1024;
    constexpr uint64_t max_window = uint64_t(1) << 27;
    auto byte = [&](size_t at) { return at < head.size() ? uint64_t(head[at]) : 0; };
    if (head.size() < 6 || (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24) != 0xFD2FB528)
        return buffers;
    uint8_t descriptor = head[4];
    uint64_t window;
    if ((descriptor & 0x20) == 0) {
        uint64_t base = uint64_t(1) << (10 + (head[5] >> 3));
        window = base + base / 8 * (head[5] & 7);
    } else {
        // A single segment: the window is the content, whose size follows the dictionary id.
        constexpr size_t id_sizes[] = {0, 1, 2, 4};
        constexpr size_t size_sizes[] = {1, 2, 4, 8};
        size_t at = 5 + id_sizes[descriptor & 3];
        size_t length = size_sizes[descriptor >> 6];
        window = 0;
        for (size_t i = 0; i < length; ++i)
            window |= byte(at + i) << (8 * i);
        if (length == 2)
            window += 256;
    }
    return std::min(window, max_window) + buffers;
}

} // namespace velmora::zip
