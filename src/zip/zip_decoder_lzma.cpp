#include <algorithm>
#include <cstring>

#include "zip/zip_decoder_liblzma.h"

namespace velmora::zip {

namespace {

// Method 14: a four-byte header (encoder version, size of the properties), the five LZMA
// properties, then a raw LZMA1 stream that may or may not end with an end marker. liblzma's
// LZMA1EXT filter takes the known size, so both forms decode and neither can run past the size.
class LzmaDecoder final : public LiblzmaDecoder {
public:
    LzmaDecoder(InputBuffer& input, uint64_t size) : LiblzmaDecoder(input), m_size(size) { }

private:
    Result<void> start() override
    {
        uint8_t header[9];
        TRY(read_exact(header));
        uint16_t properties_size = static_cast<uint16_t>(header[2] | (header[3] << 8));
        if (properties_size != 5)
            return fail(reader_text::corrupt_data);

        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        TRY(check(lzma_properties_decode(&filters[0], nullptr, header + 4, 5)));
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // The dictionary never needs to be larger than the content: a hostile header cannot make
        // us reserve gigabytes for a small entry. Nor larger than any encoder writes, whatever
        // size the entry declares; data that would need more fails as corrupt.
        uint64_t largest = std::min(std::max<uint64_t>(m_size, LZMA_DICT_SIZE_MIN), max_lzma_dictionary);
        options->dict_size
            = static_cast<uint32_t>(std::clamp<uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN, largest));
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->ext_size_low = static_cast<uint32_t>(m_size);
        options->ext_size_high = static_cast<uint32_t>(m_size >> 32);
        lzma_ret status = lzma_raw_decoder(&m_stream, filters);
        free(options);
        return check(status);
    }

    Result<void> read_exact(std::span<uint8_t> out)
    {
        size_t done = 0;
        while (done < out.size()) {
            auto bytes = TRY(m_input.available());
            if (bytes.empty())
                return fail(reader_text::truncated_data);
            size_t count = std::min(bytes.size(), out.size() - done);
            std::memcpy(out.data() + done, bytes.data(), count);
            m_input.consume(count);
            done += count;
        }
        return {};
    }

    uint64_t m_size;
};

} // namespace

std::unique_ptr<Decoder> make_lzma_decoder(InputBuffer& input, uint64_t size)
{
    return std::make_unique<LzmaDecoder>(input, size);
}

} // namespace velmora::zip
