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

} // namespace velmora::zip
