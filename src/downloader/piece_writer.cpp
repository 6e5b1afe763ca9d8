/*
 * Moves received bytes to the file through a fixed pool of buffers and one writing thread. A
 * connection takes a buffer, fills it and hands it over; the thread writes it, reports the result
 * and puts it back in the pool. When the pool is empty, take blocks, which slows the receivers to
 * the disk's pace. One lock guards the queue, the pool and the counters.
 */
#include "downloader/piece_writer.h"

namespace velmora {

PieceWriter::PieceWriter(const platform::RandomAccessFile& file, Wrote wrote, Failed failed)
    : m_file(file), m_wrote(std::move(wrote)), m_failed(std::move(failed)), m_buffers(buffer_count)
{
    for (auto& buffer : m_buffers) {
        buffer.data = std::make_unique<char[]>(buffer_size);
        m_free.push_back(&buffer);
    }
    m_thread = std::thread([this] { run(); });
}

PieceWriter::~PieceWriter()
{
    {
        std::lock_guard guard(m_lock);
        // The thread leaves once the queue is empty, so buffers handed over before this are still
        // dealt with.
        m_closing = true;
        m_queued.notify_one();
    }
    m_thread.join();
}

PieceWriter::Buffer* PieceWriter::take(size_t piece, uint64_t offset)
{
    std::unique_lock guard(m_lock);
    ++m_waiting_for_free;
    m_freed.wait(guard, [&] { return !m_free.empty(); });
    --m_waiting_for_free;
    // The buffer returned last is reused first.
    Buffer* buffer = m_free.back();
    m_free.pop_back();
    buffer->piece = piece;
    buffer->offset = offset;
    buffer->used = 0;
    buffer->since = std::chrono::steady_clock::now();
    return buffer;
}

void PieceWriter::hand_over(Buffer* buffer)
{
    std::lock_guard guard(m_lock);
    if (buffer->used == 0) {
        m_free.push_back(buffer);
        // take and drain wait on this condition for different things, so waking just one could
        // pick the wrong waiter.
        if (m_waiting_for_free > 0)
            m_freed.notify_all();
        return;
    }
    m_queue.push_back(buffer);
    if (m_waiting_for_queue > 0)
        m_queued.notify_one();
}

// Buffers taken but not yet handed over are not waited for, so callers hand theirs over first.
void PieceWriter::drain()
{
    std::unique_lock guard(m_lock);
    ++m_waiting_for_free;
    m_freed.wait(guard, [&] { return m_queue.empty() && m_writing == 0; });
    --m_waiting_for_free;
}

void PieceWriter::run()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        ++m_waiting_for_queue;
        m_queued.wait(guard, [&] { return !m_queue.empty() || m_closing; });
        --m_waiting_for_queue;
        if (m_queue.empty())
            return;
        Buffer* buffer = m_queue.front();
        m_queue.pop_front();
        // Counts the buffer that has left the queue, so drain does not return before its write has
        // been reported.
        ++m_writing;
        // After a failure buffers still pass through unwritten, or threads in take and drain would
        // wait forever.
        bool skip = m_failed_once;
        // The write and both callbacks run without the lock, so receivers can go on queueing
        // meanwhile.
        guard.unlock();
        if (!skip) {
            if (auto written = m_file.write_at(buffer->offset, std::span<const char>(buffer->data.get(), buffer->used));
                written) {
                m_wrote(buffer->piece, buffer->used);
            } else {
                m_failed(written.error().text);
                skip = true;
            }
        }
        guard.lock();
        m_failed_once = m_failed_once || skip;
        --m_writing;
        m_free.push_back(buffer);
        if (m_waiting_for_free > 0)
            m_freed.notify_all();
    }
}

} // namespace velmora
