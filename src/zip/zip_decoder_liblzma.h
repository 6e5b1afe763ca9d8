#pragma once

#include <lzma.h>

#include "zip/zip_decoder.h"

namespace velmora::zip {

// The largest dictionary an LZMA encoder writes (7-Zip's and xz's limit, 1.5 GiB). A header that
// asks for more is hostile: the entry is refused rather than gigabytes reserved for it.
inline constexpr uint64_t max_lzma_dictionary = uint64_t(1536) << 20;

// The streaming loop shared by the two methods that liblzma decodes (LZMA and XZ); each method's
// file only sets the stream up.
class LiblzmaDecoder : public Decoder {
public:
    explicit LiblzmaDecoder(InputBuffer& input) : m_input(input) { }
    ~LiblzmaDecoder() override { lzma_end(&m_stream); }
    LiblzmaDecoder(const LiblzmaDecoder&) = delete;
    LiblzmaDecoder& operator=(const LiblzmaDecoder&) = delete;

    Result<size_t> read(std::span<uint8_t> out) override;

protected:
    // Sets m_stream up on the first read; may consume a method header from the input.
    virtual Result<void> start() = 0;
    static Result<void> check(lzma_ret status);

    InputBuffer& m_input;
    lzma_stream m_stream = LZMA_STREAM_INIT;

private:
    bool m_started = false;
    bool m_ended = false;
};

} // namespace velmora::zip
