#include "downloader/block_writer.h"

#include <cstring>

namespace velmora {

BlockWriter::BlockWriter(TargetFile file, platform::Sha256& digest, uint64_t already)
    : m_file(std::move(file)), m_digest(digest), m_in_file(already), m_in_digest(already), m_blocks(block_count),
      m_accepted(already)
{
    // The queues hold pointers into m_blocks, so the vector must not be resized after this loop.
    for (auto& block : m_blocks) {
        block.data = std::make_unique<char[]>(block_size);
        m_free.push_back(&block);
    }
    m_writer = std::thread([this] { write_blocks(); });
    // A constructor that throws gets no destructor call, and destroying a std::thread that is
    // still joinable terminates the program.
    try {
        m_hasher = std::thread([this] { hash_blocks(); });
    } catch (...) {
        // The system has no second thread to give: the first one must not outlive a writer that
        // never came to be.
        stop(true);
        throw;
    }
}

BlockWriter::~BlockWriter() { stop(true); }

BlockWriter::Block* BlockWriter::take_free()
{
    std::unique_lock guard(m_lock);
    // Needs no way out for a failed write, because both threads go on releasing blocks after one.
    m_has_free.wait(guard, [&] { return !m_free.empty(); });
    Block* block = m_free.front();
    m_free.pop_front();
    block->used = 0;
    return block;
}

void BlockWriter::hand_over(Block* block)
{
    {
        std::lock_guard guard(m_lock);
        // Set before either thread can see the block. If the writer is through before the hasher
        // has even started, the count stands at 1 and the block is not reused too early.
        block->users = 2;
        m_to_write.push_back(block);
        m_to_hash.push_back(block);
    }
    m_to_write_ready.notify_one();
    m_to_hash_ready.notify_one();
}

bool BlockWriter::append(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        if (m_failed.load(std::memory_order_relaxed))
            return false;
        if (!m_current)
            m_current = take_free();
        // With 60000 bytes in a 65536-byte block, an input of 10000 puts 5536 here, hands the
        // block over and puts the other 4464 in the next one.
        size_t room = block_size - m_current->used;
        size_t n = std::min(room, bytes.size());
        std::memcpy(m_current->data.get() + m_current->used, bytes.data(), n);
        m_current->used += n;
        m_accepted += n;
        bytes = bytes.subspan(n);
        if (m_current->used == block_size) {
            hand_over(m_current);
            m_current = nullptr;
        }
    }
    return !m_failed.load(std::memory_order_relaxed);
}

void BlockWriter::hand_over_partial()
{
    if (m_current && m_current->used > 0) {
        hand_over(m_current);
        m_current = nullptr;
    }
}

BlockWriter::Block* BlockWriter::next(std::deque<Block*>& queue, std::condition_variable& ready)
{
    std::unique_lock guard(m_lock);
    // Closing alone does not end the wait with null: blocks still queued are given out first, so
    // finish loses none.
    ready.wait(guard, [&] { return !queue.empty() || m_closing; });
    if (queue.empty())
        return nullptr;
    Block* block = queue.front();
    queue.pop_front();
    return block;
}

void BlockWriter::release(Block* block)
{
    {
        std::lock_guard guard(m_lock);
        if (--block->users > 0)
            return;
        m_free.push_back(block);
    }
    m_has_free.notify_one();
}

void BlockWriter::write_blocks()
{
    while (Block* block = next(m_to_write, m_to_write_ready)) {
        if (!m_drop.load() && !m_failed.load(std::memory_order_relaxed)) {
            if (auto written = m_file.write(std::span<const char>(block->data.get(), block->used)); !written) {
                std::lock_guard guard(m_lock);
                m_error = written.error();
                m_failed.store(true);
            } else {
                m_in_file.fetch_add(block->used, std::memory_order_release);
            }
        }
        release(block);
    }
    m_file.close();
}

// The digest may run ahead of a failed write; it is of no use then and nobody reads it.
void BlockWriter::hash_blocks()
{
    while (Block* block = next(m_to_hash, m_to_hash_ready)) {
        if (!m_drop.load() && !m_failed.load(std::memory_order_relaxed)) {
            m_digest.update(std::span<const char>(block->data.get(), block->used));
            m_in_digest.fetch_add(block->used, std::memory_order_release);
        }
        release(block);
    }
}

void BlockWriter::stop(bool drop)
{
    // A second stop does nothing, which lets the destructor follow finish or abandon.
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard guard(m_lock);
        // Queued by hand because hand_over would lock m_lock again. The last partial block and
        // m_closing change under one lock, so neither thread can see the end without the tail.
        if (m_current && m_current->used > 0 && !drop) {
            m_current->users = 2;
            m_to_write.push_back(m_current);
            m_to_hash.push_back(m_current);
        }
        m_current = nullptr;
        m_closing = true;
        m_drop.store(drop);
    }
    m_to_write_ready.notify_one();
    m_to_hash_ready.notify_one();
    m_writer.join();
    // Not joinable when the constructor failed to start it.
    if (m_hasher.joinable())
        m_hasher.join();
}

Result<void> BlockWriter::finish()
{
    // Both threads have ended after this, so on success the digest covers everything that was
    // appended.
    stop(false);
    std::lock_guard guard(m_lock);
    if (m_error)
        return fail(*m_error);
    return {};
}

void BlockWriter::abandon() { stop(true); }

} // namespace velmora
