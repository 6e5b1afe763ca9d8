#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/random_access_file.h"

namespace velmora {

// Writes the pieces of a segmented download on a thread of its own. The writes of one file queue
// on its inode lock in the kernel, spinning there: the connections' threads rather copy their bytes
// into large buffers and go on receiving, and this one thread writes the buffers in order of
// arrival, so a piece's bytes reach the file front first.
class PieceWriter {
public:
    static constexpr size_t buffer_size = 512 * 1024;
    static constexpr size_t buffer_count = 16;

    struct Buffer {
        std::unique_ptr<char[]> data;
        size_t piece = 0;
        uint64_t offset = 0; // where data[0] goes in the file
        size_t used = 0;
        std::chrono::steady_clock::time_point since; // when its first byte came
    };

    // `wrote` is called (on the writer's thread) after each write, `failed` once with the first
    // write error; nothing is written after one.
    using Wrote = std::function<void(size_t piece, uint64_t bytes)>;
    using Failed = std::function<void(const std::string& error)>;
    PieceWriter(const platform::RandomAccessFile& file, Wrote wrote, Failed failed);
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // A free buffer for `piece`, starting at `offset`; waits while all are in use.
    Buffer* take(size_t piece, uint64_t offset);
    // Queues the buffer for writing (an empty one goes straight back).
    void hand_over(Buffer* buffer);
    // Waits until every buffer handed over is written.
    void drain();

private:
    void run();

    const platform::RandomAccessFile& m_file;
    Wrote m_wrote;
    Failed m_failed;
    std::vector<Buffer> m_buffers;

    std::mutex m_lock;
    std::condition_variable m_queued;
    std::condition_variable m_freed;
    std::deque<Buffer*> m_queue;
    std::vector<Buffer*> m_free;
    size_t m_writing = 0;
    // Threads waiting on each condition: a wake-up costs a system call, made only when one waits.
    int m_waiting_for_queue = 0;
    int m_waiting_for_free = 0;
    bool m_failed_once = false;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace velmora
