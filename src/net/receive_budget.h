#pragma once

// Shared by the transfer code of src/net only.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace velmora::net {

// A token bucket over the bytes received. A block is let through whenever the balance is above
// zero, even if it takes the balance below: blocks cannot be cut, and the debt is paid by waiting,
// so over any longer stretch the sum stays at the rate. The bucket holds at most a twentieth of a
// second's worth, so an idle spell buys no long burst.
class ReceiveBudget {
public:
    using Clock = std::chrono::steady_clock;

    void set_rate(uint64_t bytes_per_second, Clock::time_point now = Clock::now());
    uint64_t rate() const { return m_rate.load(std::memory_order_relaxed); }
    bool limited() const { return rate() != 0; }

    // Takes `bytes` when the balance is above zero; false when the block must wait.
    bool take(size_t bytes, Clock::time_point now = Clock::now());
    // True when a block would be let through now.
    bool has_room(Clock::time_point now = Clock::now());

private:
    void refill(Clock::time_point now); // m_lock held
    double capacity() const; // m_lock held

    std::atomic<uint64_t> m_rate{0};
    std::mutex m_lock;
    double m_balance = 0;
    Clock::time_point m_last{};
};

ReceiveBudget& shared_receive_budget();

} // namespace velmora::net
