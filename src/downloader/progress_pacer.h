#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace velmora {

// The pace of a task's "running" events, on either path: at most one per 200 ms, each with the
// speed over the time since the one before (or since the body began).
class ProgressPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto interval = std::chrono::milliseconds(200);

    explicit ProgressPacer(uint64_t downloaded = 0) { restart(downloaded); }

    // The body begins (again) with `downloaded` bytes in hand.
    void restart(uint64_t downloaded, Clock::time_point now = Clock::now())
    {
        m_last = now;
        m_bytes = downloaded;
    }

    bool due(Clock::time_point now = Clock::now()) const { return now - m_last >= interval; }

    // The speed for the event sent now, in bytes per second (the time taken as at least 1 ms);
    // the next interval starts here.
    double take(uint64_t downloaded, Clock::time_point now = Clock::now())
    {
        double seconds = std::max(std::chrono::duration<double>(now - m_last).count(), 0.001);
        uint64_t fresh = downloaded > m_bytes ? downloaded - m_bytes : 0;
        restart(downloaded, now);
        return double(fresh) / seconds;
    }

private:
    Clock::time_point m_last;
    uint64_t m_bytes = 0;
};

} // namespace velmora
