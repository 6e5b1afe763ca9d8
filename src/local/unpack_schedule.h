#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.h"

namespace velmora {

// What the threads that unpack one archive share: which run of entries comes next, the decoder
// memory they may hold at once, and the failure of the earliest entry. Runs are handed out in
// the order given, not the directory's; but a failure at an entry ends the handing out of later
// entries only, and every earlier one still runs: so the failure reported is the one an unpacking
// entry by entry, in directory order, would have stopped at.
class UnpackSchedule {
public:
    // `runs`: every entry's index once, each run in increasing order.
    UnpackSchedule(std::vector<std::vector<size_t>> runs, uint64_t memory_limit);

    // The next run, less the entries after a failure; nullopt once there is none left.
    std::optional<std::vector<size_t>> next_run();
    // Whether a failure at an earlier entry makes the work on `entry` pointless.
    bool stopped_before(size_t entry) const;

    // A reservation of decoder memory against the budget, released with the object (RAII).
    class Reservation {
    public:
        Reservation(UnpackSchedule& schedule, uint64_t bytes) : m_schedule(schedule), m_bytes(bytes) { }
        ~Reservation() { m_schedule.release(m_bytes); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        UnpackSchedule& m_schedule;
        uint64_t m_bytes;
    };

    // Admission against the memory budget, first come first served: waits until `bytes` fit
    // beside what the other threads hold. More than the whole limit is granted once nothing else is held, so a large
    // dictionary runs alone rather than never.
    [[nodiscard]] Reservation reserve(uint64_t bytes);

    // Records the failure of `entry`; of several, the earliest entry's stays.
    void fail(size_t entry, Error error);
    // The failure that stays, once every thread is done.
    std::optional<Error> failure() const;

private:
    void release(uint64_t bytes);

    mutable std::mutex m_lock;
    std::condition_variable m_memory_freed;
    std::vector<std::vector<size_t>> m_runs;
    size_t m_next = 0;
    uint64_t m_limit;
    uint64_t m_used = 0;
    uint64_t m_tickets = 0;
    uint64_t m_serving = 0;
    std::optional<size_t> m_failed_entry;
    std::optional<Error> m_failure;
};

} // namespace velmora
