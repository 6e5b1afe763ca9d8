#pragma once

#include <span>

#include "base/result.h"

namespace velmora::platform {

// Fills `out` from the system's cryptographic random source (getrandom, BCryptGenRandom). The error
// is the system's description.
Result<void> fill_random(std::span<unsigned char> out);

} // namespace velmora::platform
