#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace velmora {

// One detached thread per task, never a pool: commands may block (a dialog, a child process, a
// download) and any number run at once, so a fixed number of threads could starve. The threads
// live as long as their tasks; the process may end under them (closing the window).
class TaskThreads {
public:
    // Throws std::system_error when the system has no thread to give.
    void spawn(std::function<void()> task);

    // Waits until no task is running (tests and orderly shutdown).
    void wait_idle();

    // Tasks started and not yet finished: commands and the download jobs they started.
    size_t running() const;

private:
    void finished();

    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    size_t m_running = 0;
};

} // namespace velmora
