#include <cstdint>

#include "zip/zip_decoder_liblzma.h"

namespace velmora::zip {

namespace {

// Method 95: one .xz stream, with its own integrity check.
class XzDecoder final : public LiblzmaDecoder {
public:
    using LiblzmaDecoder::LiblzmaDecoder;

private:
    // The decoder's own state comes on top of the dictionary; a stream that needs more memory than
    // that fails with liblzma's memory-limit error.
    Result<void> start() override
    {
        return check(lzma_stream_decoder(&m_stream, max_lzma_dictionary + (uint64_t(16) << 20), 0));
    }
};

} // namespace

std::unique_ptr<Decoder> make_xz_decoder(InputBuffer& input) { return std::make_unique<XzDecoder>(input); }

} // namespace velmora::zip
