#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace velmora {

// When the last forced catalog fetch started; shared by every fetch of the process.
struct ForcedRefreshClock {
    std::mutex lock;
    std::optional<std::chrono::steady_clock::time_point> at;
};

} // namespace velmora
