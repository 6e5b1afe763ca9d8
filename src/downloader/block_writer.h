#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "downloader/target_file.h"
#include "platform/sha256.h"

namespace velmora {

// Writes and hashes a download on two threads of their own, so the receiving thread only copies
// bytes into a bounded ring of blocks. Each full block goes to the writer and to the hasher
// at once and comes back free when both are through with it: the stream then runs at the pace of
// the slower of the two rather than of their sum. Blocks are large enough that a write's own cost
// is small (an 8 KiB write costs about as much as receiving the 8 KiB), and the ring small enough
// to stay in the processor's cache between the receiving copy and the writer's and hasher's reads.
class BlockWriter {
public:
    static constexpr size_t block_size = 64 * 1024;
    static constexpr size_t block_count = 32;

    // `written` counts from `already` (the bytes the file held before).
    BlockWriter(TargetFile file, platform::Sha256& digest, uint64_t already);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Copies `bytes` in; waits only while every block is still being written or hashed. False once
    // a write has failed (nothing more is written then).
    bool append(std::span<const char> bytes);

    // Hands the block being filled over now, so a slow stream reaches the file steadily.
    void hand_over_partial();

    // Writes what is left, closes the file and returns the first write error.
    Result<void> finish();
    // Drops what is not written yet and closes the file.
    void abandon();

    // Bytes both in the file and in the digest so far.
    uint64_t written() const
    {
        return std::min(m_in_file.load(std::memory_order_acquire), m_in_digest.load(std::memory_order_acquire));
    }
    // Bytes taken in by append(), written or about to be (receiving thread only).
    uint64_t accepted() const { return m_accepted; }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
        int users = 0; // the writer and the hasher, while the block is with them
    };

    void write_blocks();
    void hash_blocks();
    // Waits for the next block of `queue`; null once closing and the queue is empty.
    Block* next(std::deque<Block*>& queue, std::condition_variable& ready);
    void release(Block* block);
    Block* take_free();
    void hand_over(Block* block);
    void stop(bool drop);

    TargetFile m_file;
    platform::Sha256& m_digest;
    std::atomic<uint64_t> m_in_file;
    std::atomic<uint64_t> m_in_digest;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_drop{false};

    std::vector<Block> m_blocks;
    Block* m_current = nullptr; // owned by the receiving thread
    uint64_t m_accepted;

    std::mutex m_lock;
    std::condition_variable m_to_write_ready;
    std::condition_variable m_to_hash_ready;
    std::condition_variable m_has_free;
    std::deque<Block*> m_to_write;
    std::deque<Block*> m_to_hash;
    std::deque<Block*> m_free;
    bool m_closing = false;
    std::optional<Error> m_error;

    std::thread m_writer;
    std::thread m_hasher;
};

} // namespace velmora
