#include <algorithm>
#include <cstring>
#include <optional>

#include "zip/zip_decoder_liblzma.h"

namespace velmora::zip {

namespace {

constexpr size_t header_size = 9;

// Method 14's header (encoder version, size of the properties, the five LZMA properties) as
// liblzma's LZMA1EXT filter of the known size, so that a stream with or without an end marker
// decodes and neither can run past the size. The options are liblzma's, to be freed; nullopt when
// the properties are not five bytes.
std::optional<lzma_ret> lzma_filter_of(const uint8_t* header, uint64_t size, lzma_filter& filter)
{
    uint16_t properties_size = static_cast<uint16_t>(header[2] | (header[3] << 8));
    if (properties_size != 5)
        return std::nullopt;
    filter = {LZMA_FILTER_LZMA1, nullptr};
    lzma_ret status = lzma_properties_decode(&filter, nullptr, header + 4, 5);
    if (status != LZMA_OK)
        return status;
    auto* options = static_cast<lzma_options_lzma*>(filter.options);
    // The dictionary never needs to be larger than the content: a hostile header cannot make us
    // reserve gigabytes for a small entry. Nor larger than any encoder writes, whatever size the
    // entry declares; data that would need more fails as corrupt.
    uint64_t largest = std::min(std::max<uint64_t>(size, LZMA_DICT_SIZE_MIN), max_lzma_dictionary);
    options->dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(options->dict_size, LZMA_DICT_SIZE_MIN, largest));
    filter.id = LZMA_FILTER_LZMA1EXT;
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options->ext_size_low = static_cast<uint32_t>(size);
    options->ext_size_high = static_cast<uint32_t>(size >> 32);
    return status;
}

class LzmaDecoder final : public LiblzmaDecoder {
public:
    LzmaDecoder(InputBuffer& input, uint64_t size) : LiblzmaDecoder(input), m_size(size) { }

private:
    Result<void> start() override
    {
        uint8_t header[header_size];
        TRY(read_exact(header));
        lzma_filter filters[2] = {{}, {LZMA_VLI_UNKNOWN, nullptr}};
        auto decoded = lzma_filter_of(header, m_size, filters[0]);
        if (!decoded)
            return fail(reader_text::corrupt_data);
        TRY(check(*decoded));
        lzma_ret status = lzma_raw_decoder(&m_stream, filters);
        free(filters[0].options);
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

uint64_t lzma_memory(std::span<const uint8_t> head, uint64_t size)
{
    constexpr uint64_t without_header = 64 * 1024; // the decoder fails at once
    if (head.size() < header_size)
        return without_header;
    lzma_filter filters[2] = {{}, {LZMA_VLI_UNKNOWN, nullptr}};
    auto decoded = lzma_filter_of(head.data(), size, filters[0]);
    if (!decoded || *decoded != LZMA_OK)
        return without_header;
    uint64_t memory = lzma_raw_decoder_memusage(filters);
    free(filters[0].options);
    return memory == UINT64_MAX ? without_header : memory;
}

} // namespace velmora::zip
