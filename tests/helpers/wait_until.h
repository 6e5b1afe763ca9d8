#pragma once

#include <chrono>
#include <thread>

namespace velmora::test {

// Looks at `condition` every 10 ms until it holds or `limit` has passed; whether it held. The
// limit is generous: it bounds a test that fails, and holds on a busy two-core machine and under
// Wine, where starting a process alone can take seconds.
template<typename Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = std::chrono::seconds(120))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace velmora::test
