/*
 * Hands out a source's bytes block by block, reading again once the unread range from m_pos to
 * m_end is used up.
 */
#include "zip/zip_decoder.h"

namespace velmora::zip {

InputBuffer::InputBuffer(ByteSource& source, size_t block_size)
    : m_source(source), m_buffer(std::make_unique_for_overwrite<uint8_t[]>(block_size)), m_size(block_size)
{
}

Result<bool> InputBuffer::refill()
{
    if (m_pos < m_end)
        return true;
    if (m_at_end)
        return false;
    m_pos = 0;
    m_end = TRY(m_source.read(std::span<uint8_t>(m_buffer.get(), m_size)));
    // An empty read is final: the flag stops later calls before they reach the source.
    if (m_end == 0)
        m_at_end = true;
    return m_end > 0;
}

Result<std::span<const uint8_t>> InputBuffer::available()
{
    TRY(refill());
    return std::span<const uint8_t>(m_buffer.get() + m_pos, m_end - m_pos);
}

} // namespace velmora::zip
