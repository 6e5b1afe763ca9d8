/*
 * Hashes a file from the front while the rest of it is still being written. Raising the front lets
 * the reader thread copy the next bytes into a free block; the hasher thread takes filled blocks
 * in order, feeds the digest and gives them back. The counters, both block queues and the error
 * sit behind one lock and one condition, while the slow reads and hashing run outside that lock.
 */
#include "downloader/front_hasher.h"

#include <algorithm>

namespace velmora {

FrontHasher::FrontHasher(
    const platform::RandomAccessFile& file, std::unique_ptr<platform::Sha256> digest, uint64_t hashed)
    : m_file(file), m_digest(digest ? std::move(digest) : std::make_unique<platform::Sha256>()), m_blocks(block_count),
      m_front(hashed), m_read(hashed), m_hashed(hashed)
{
    // m_free and m_filled point into m_blocks, which therefore keeps its size for the object's
    // whole life.
    for (auto& block : m_blocks) {
        block.data = std::make_unique<char[]>(block_size);
        m_free.push_back(&block);
    }
    // The threads start last because they use the lock, the queues and the counters at once.
    m_reader = std::thread([this] { read_blocks(); });
    m_hasher = std::thread([this] { hash_blocks(); });
}

FrontHasher::~FrontHasher()
{
    {
        std::lock_guard guard(m_lock);
        m_closing = true;
        m_changed.notify_all();
    }
    m_reader.join();
    m_hasher.join();
}

template<typename Ready> void FrontHasher::wait(std::unique_lock<std::mutex>& guard, Ready ready)
{
    ++m_waiting;
    m_changed.wait(guard, ready);
    --m_waiting;
}

// The reader, the hasher and finish share the condition with different predicates, so all of them
// are woken.
void FrontHasher::changed()
{
    if (m_waiting > 0)
        m_changed.notify_all();
}

void FrontHasher::advance(uint64_t front)
{
    std::lock_guard guard(m_lock);
    if (front <= m_front)
        return;
    m_front = front;
    changed();
}

void FrontHasher::read_blocks()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        wait(guard, [&] { return m_closing || m_error || (m_read < m_front && !m_free.empty()); });
        if (m_closing || m_error)
            return;
        Block* block = m_free.front();
        m_free.pop_front();
        uint64_t at = m_read;
        // With the front at 2.5 MiB and 2 MiB read, this asks for 0.5 MiB; the block is not held
        // back until it is full.
        size_t want = size_t(std::min<uint64_t>(block_size, m_front - m_read));
        // The block is in neither queue here and no other thread moves m_read, so the read needs
        // no lock.
        guard.unlock();
        auto read = m_file.read_at(at, std::span<char>(block->data.get(), want));
        guard.lock();
        if (!read || *read != want) {
            m_error = read ? std::string("short read") : read.error().text;
            changed();
            return;
        }
        block->used = want;
        m_read += want;
        m_filled.push_back(block);
        changed();
    }
}

void FrontHasher::hash_blocks()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        // On closing, blocks already filled are still hashed before the thread ends.
        wait(guard, [&] { return m_closing || !m_filled.empty(); });
        if (m_filled.empty())
            return;
        Block* block = m_filled.front();
        m_filled.pop_front();
        guard.unlock();
        m_digest->update(std::span<const char>(block->data.get(), block->used));
        guard.lock();
        // Counted after the update, so a finish that sees this total knows the digest has taken
        // the bytes in.
        m_hashed += block->used;
        m_free.push_back(block);
        changed();
    }
}

uint64_t FrontHasher::hashed()
{
    std::lock_guard guard(m_lock);
    return m_hashed;
}

Result<std::string> FrontHasher::finish(uint64_t size)
{
    // Raises the front to the full size, or the reader would never fetch the last bytes and the
    // wait would not end.
    advance(size);
    std::unique_lock guard(m_lock);
    wait(guard, [&] { return m_hashed >= size || m_error; });
    if (m_error)
        return fail(*m_error);
    return m_digest->finish();
}

} // namespace velmora
