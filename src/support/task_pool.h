#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace velmora {

// Runs every task on a thread of its own: commands may block (a dialog, a child process, a
// download) and any number run at once, so a fixed pool could starve.
class TaskPool {
public:
    // Throws std::system_error when the system has no thread to give.
    void spawn(std::function<void()> task);

    // Waits until no task is running (tests and orderly shutdown).
    void wait_idle();

    size_t running() const;

private:
    void finished();

    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    size_t m_running = 0;
};

} // namespace velmora
