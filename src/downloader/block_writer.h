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

#include "downloader/sha256.h"
#include "downloader/target_file.h"

namespace velmora {

// Writes and hashes a download on a thread of its own, so the receiving thread only copies bytes
// into a bounded ring of large blocks. Large writes matter: an 8 KiB write costs about as much
// as receiving the 8 KiB.
class BlockWriter {
public:
    static constexpr size_t block_size = 1 << 20;
    static constexpr size_t block_count = 8;

    // `written` counts from `already` (the bytes the file held before).
    BlockWriter(TargetFile file, Sha256& digest, uint64_t already);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Copies `bytes` in; waits only while every block is still being written. False once a
    // write has failed (nothing more is written then).
    bool append(std::span<const char> bytes);

    // Hands the block being filled to the writer now, so a slow stream reaches the file steadily.
    void hand_over_partial();

    // Writes what is left, closes the file and returns the first write error.
    Result<void> finish();
    // Drops what is not written yet and closes the file.
    void abandon();

    // Bytes in the file and in the digest so far.
    uint64_t written() const { return m_written.load(std::memory_order_acquire); }
    // Bytes taken in by append(), written or about to be (receiving thread only).
    uint64_t accepted() const { return m_accepted; }

private:
    struct Block {
        std::unique_ptr<char[]> data;
        size_t used = 0;
    };

    void run();
    Block* take_free();
    void hand_over(Block* block);
    void stop(bool drop);

    TargetFile m_file;
    Sha256& m_digest;
    std::atomic<uint64_t> m_written;
    std::atomic<bool> m_failed{false};

    std::vector<Block> m_blocks;
    Block* m_current = nullptr; // owned by the receiving thread
    uint64_t m_accepted;

    std::mutex m_lock;
    std::condition_variable m_has_full;
    std::condition_variable m_has_free;
    std::deque<Block*> m_full;
    std::deque<Block*> m_free;
    bool m_closing = false;
    bool m_drop = false;
    std::optional<std::string> m_error;

    std::thread m_thread;
};

} // namespace velmora
