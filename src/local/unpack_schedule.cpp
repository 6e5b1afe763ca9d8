/*
 * Coordinates unpacking threads through one mutex, which guards the run cursor, the memory count
 * and the recorded failure. A thread takes runs with next_run, holds a Reservation while it
 * decodes, and reports trouble through fail, which shortens the runs handed out afterwards. A
 * Reservation gives its bytes back on destruction, so it must not outlive the schedule.
 */
#include "local/unpack_schedule.h"

#include <algorithm>

namespace velmora {

UnpackSchedule::UnpackSchedule(std::vector<std::vector<size_t>> runs, uint64_t memory_limit)
    : m_runs(std::move(runs)), m_limit(memory_limit)
{
}

std::optional<std::vector<size_t>> UnpackSchedule::next_run()
{
    std::lock_guard guard(m_lock);
    while (m_next < m_runs.size()) {
        auto run = std::move(m_runs[m_next++]);
        if (m_failed_entry) {
            // The failed entry itself stays: a run 3, 7, 9 with a failure at 7 is cut to 3, 7. The
            // binary search relies on runs being in increasing order.
            auto after = std::upper_bound(run.begin(), run.end(), *m_failed_entry);
            run.erase(after, run.end());
        }
        if (!run.empty())
            return run;
    }
    return std::nullopt;
}

bool UnpackSchedule::stopped_before(size_t entry) const
{
    std::lock_guard guard(m_lock);
    return m_failed_entry && *m_failed_entry < entry;
}

UnpackSchedule::Reservation UnpackSchedule::reserve(uint64_t bytes)
{
    std::unique_lock guard(m_lock);
    // Tickets keep the order of asking: a large request is not overtaken for ever by small ones.
    uint64_t ticket = m_tickets++;
    // An oversized grant can leave m_used above m_limit; the min keeps the unsigned subtraction
    // from wrapping, so the free room is then 0.
    m_memory_freed.wait(
        guard, [&] { return ticket == m_serving && (m_used == 0 || bytes <= m_limit - std::min(m_used, m_limit)); });
    m_used += bytes;
    ++m_serving;
    // The next ticket may already be asleep with enough room for it, so serving this one has to
    // wake the waiters too.
    m_memory_freed.notify_all();
    return Reservation(*this, bytes);
}

void UnpackSchedule::release(uint64_t bytes)
{
    {
        std::lock_guard guard(m_lock);
        m_used -= bytes;
    }
    m_memory_freed.notify_all();
}

void UnpackSchedule::fail(size_t entry, Error error)
{
    std::lock_guard guard(m_lock);
    if (m_failed_entry && *m_failed_entry <= entry)
        return;
    m_failed_entry = entry;
    m_failure = std::move(error);
}

std::optional<Error> UnpackSchedule::failure() const
{
    std::lock_guard guard(m_lock);
    return m_failure;
}

} // namespace velmora
