#include <cstdint>

#include "zip/zip_decoder_liblzma.h"

namespace velmora::zip {

namespace {

// The decoder's own state comes on top of the dictionary; a stream that needs more memory than
// that fails with liblzma's memory-limit error.
constexpr uint64_t memory_limit = max_lzma_dictionary + (uint64_t(16) << 20);

// Method 95: one .xz stream, with its own integrity check.
class XzDecoder final : public LiblzmaDecoder {
public:
    using LiblzmaDecoder::LiblzmaDecoder;

private:
    Result<void> start() override { return check(lzma_stream_decoder(&m_stream, memory_limit, 0)); }
};

} // namespace

std::unique_ptr<Decoder> make_xz_decoder(InputBuffer& input) { return std::make_unique<XzDecoder>(input); }

// The filter chain of the first block, from its header after the stream header: what its LZMA2
// dictionary takes. A stream whose later blocks want more is rare; liblzma still decodes it.
uint64_t xz_memory(std::span<const uint8_t> head, uint64_t)
{
    constexpr uint64_t unreadable = 64 * 1024; // the decoder fails at once, or there is no block
    lzma_stream_flags flags;
    if (head.size() < LZMA_STREAM_HEADER_SIZE + 1 || lzma_stream_header_decode(&flags, head.data()) != LZMA_OK)
        return unreadable;
    auto block_head = head.subspan(LZMA_STREAM_HEADER_SIZE);
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.version = 1;
    block.check = flags.check;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(block_head[0]);
    if (block_head[0] == 0 || block_head.size() < block.header_size
        || lzma_block_header_decode(&block, nullptr, block_head.data()) != LZMA_OK)
        return unreadable;
    uint64_t memory = lzma_raw_decoder_memusage(filters);
    lzma_filters_free(filters, nullptr);
    // Past the limit the decoder refuses the block before it takes its dictionary.
    return memory == UINT64_MAX || memory > memory_limit ? unreadable : memory;
}

} // namespace velmora::zip
