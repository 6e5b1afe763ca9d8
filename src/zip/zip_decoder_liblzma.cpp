/*
 * Drives liblzma over the buffered input and hands back decoded bytes as soon as there are some.
 * The first read calls start(), which a subclass implements to set up m_stream; later reads go on
 * from the state kept there, and check() turns liblzma's status codes into the reader's own
 * errors.
 */
#include "zip/zip_decoder_liblzma.h"

namespace velmora::zip {

Result<void> LiblzmaDecoder::check(lzma_ret status)
{
    switch (status) {
    case LZMA_OK:
    case LZMA_STREAM_END:
        return {};
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return fail(reader_text::out_of_memory);
    case LZMA_UNSUPPORTED_CHECK:
    case LZMA_OPTIONS_ERROR:
        return fail(reader_text::method_not_supported);
    case LZMA_BUF_ERROR:
        return fail(reader_text::truncated_data);
    default:
        return fail(reader_text::corrupt_data);
    }
}

Result<size_t> LiblzmaDecoder::read(std::span<uint8_t> out)
{
    if (!m_started) {
        // m_started is set only once start() succeeds, so no data is decoded through a stream that
        // was not set up.
        TRY(start());
        m_started = true;
    }
    if (m_ended || out.empty())
        return 0;
    m_stream.next_out = out.data();
    m_stream.avail_out = out.size();
    // Ends at the first output, so a short count is not the end of the data; 0 for a non-empty
    // buffer is.
    while (m_stream.avail_out == out.size()) {
        auto bytes = TRY(m_input.available());
        m_stream.next_in = bytes.data();
        m_stream.avail_in = bytes.size();
        lzma_ret status = lzma_code(&m_stream, bytes.empty() ? LZMA_FINISH : LZMA_RUN);
        m_input.consume(bytes.size() - m_stream.avail_in);
        TRY(check(status));
        if (status == LZMA_STREAM_END) {
            m_ended = true;
            break;
        }
        if (bytes.empty() && m_stream.avail_out == out.size())
            return fail(reader_text::truncated_data);
    }
    return out.size() - m_stream.avail_out;
}

} // namespace velmora::zip
