#include "net/receive_budget.h"

#include <algorithm>

#include "net/speed_limit.h"

namespace velmora::net {

namespace {

constexpr double refill_window_seconds = 0.05;
constexpr double least_capacity = 16 * 1024;

} // namespace

// A rate of 1,000,000 gives 50,000 bytes; a rate of 100,000 would give 5,000, so the floor of
// 16,384 applies.
double ReceiveBudget::capacity() const
{
    return std::max(least_capacity, double(m_rate.load(std::memory_order_relaxed)) * refill_window_seconds);
}

void ReceiveBudget::refill(Clock::time_point now)
{
    double seconds = std::chrono::duration<double>(now - m_last).count();
    if (seconds > 0) {
        m_balance = std::min(capacity(), m_balance + seconds * double(m_rate.load(std::memory_order_relaxed)));
        m_last = now;
    }
}

void ReceiveBudget::set_rate(uint64_t bytes_per_second, Clock::time_point now)
{
    std::lock_guard guard(m_lock);
    // Unlimited time earns no credit. Otherwise the time until now is credited at the old rate
    // before the new one is stored.
    if (m_rate.load(std::memory_order_relaxed) == 0)
        m_balance = 0;
    else
        refill(now);
    m_last = now;
    m_rate.store(bytes_per_second, std::memory_order_relaxed);
    m_balance = std::min(m_balance, capacity());
}

bool ReceiveBudget::take(size_t bytes, Clock::time_point now)
{
    if (!limited())
        return true;
    std::lock_guard guard(m_lock);
    refill(now);
    if (m_balance <= 0)
        return false;
    // A balance of 1,000 lets a block of 16,000 through and drops to -15,000.
    m_balance -= double(bytes);
    return true;
}

bool ReceiveBudget::has_room(Clock::time_point now)
{
    if (!limited())
        return true;
    std::lock_guard guard(m_lock);
    refill(now);
    return m_balance > 0;
}

ReceiveBudget& shared_receive_budget()
{
    // Never destroyed: transfer threads may still draw on it while the process exits.
    static auto* budget = new ReceiveBudget;
    return *budget;
}

void set_speed_limit(uint64_t bytes_per_second) { shared_receive_budget().set_rate(bytes_per_second); }

} // namespace velmora::net
