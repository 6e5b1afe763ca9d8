#include "support/task_threads.h"

#include <thread>

namespace velmora {

void TaskThreads::spawn(std::function<void()> task)
{
    {
        std::lock_guard guard(m_lock);
        ++m_running;
    }
    try {
        std::thread([this, task = std::move(task)] {
            task();
            finished();
        }).detach();
    } catch (...) {
        // No thread to be had: the task never ran, and the caller hears of it.
        finished();
        throw;
    }
}

void TaskThreads::finished()
{
    std::lock_guard guard(m_lock);
    if (--m_running == 0)
        m_idle.notify_all();
}

void TaskThreads::wait_idle()
{
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [&] { return m_running == 0; });
}

size_t TaskThreads::running() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

} // namespace velmora
