#include "downloader/block_writer.h"

#include <cstring>

namespace velmora {

BlockWriter::BlockWriter(TargetFile file, Sha256& digest, uint64_t already)
    : m_file(std::move(file)), m_digest(digest), m_written(already), m_blocks(block_count), m_accepted(already)
{
    for (auto& block : m_blocks) {
        block.data = std::make_unique<char[]>(block_size);
        m_free.push_back(&block);
    }
    m_thread = std::thread([this] { run(); });
}

BlockWriter::~BlockWriter() { stop(true); }

BlockWriter::Block* BlockWriter::take_free()
{
    std::unique_lock guard(m_lock);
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
        m_full.push_back(block);
    }
    m_has_full.notify_one();
}

bool BlockWriter::append(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        if (m_failed.load(std::memory_order_relaxed))
            return false;
        if (!m_current)
            m_current = take_free();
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

void BlockWriter::run()
{
    for (;;) {
        Block* block = nullptr;
        bool drop = false;
        {
            std::unique_lock guard(m_lock);
            m_has_full.wait(guard, [&] { return !m_full.empty() || m_closing; });
            if (m_full.empty())
                break;
            block = m_full.front();
            m_full.pop_front();
            drop = m_drop;
        }
        if (!drop && !m_failed.load(std::memory_order_relaxed)) {
            std::span<const char> bytes(block->data.get(), block->used);
            if (auto written = m_file.write(bytes); !written) {
                std::lock_guard guard(m_lock);
                m_error = written.error().text;
                m_failed.store(true);
            } else {
                m_digest.update(bytes);
                m_written.fetch_add(block->used, std::memory_order_release);
            }
        }
        {
            std::lock_guard guard(m_lock);
            m_free.push_back(block);
        }
        m_has_free.notify_one();
    }
    m_file.close();
}

void BlockWriter::stop(bool drop)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard guard(m_lock);
        if (m_current && !drop)
            m_full.push_back(m_current);
        m_current = nullptr;
        m_closing = true;
        m_drop = drop;
    }
    m_has_full.notify_one();
    m_thread.join();
}

Result<void> BlockWriter::finish()
{
    stop(false);
    std::lock_guard guard(m_lock);
    if (m_error)
        return fail(*m_error);
    return {};
}

void BlockWriter::abandon() { stop(true); }

} // namespace velmora
