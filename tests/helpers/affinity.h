#pragma once

#include <cstddef>
#include <functional>

namespace velmora::test {

// Runs `body` with the calling thread (Linux) or this process (Windows) narrowed to one of the
// processors it may run on, and puts the old set back afterwards. Returns how many it had before,
// or 0 when the system would not narrow it (body then does not run).
size_t with_one_core(const std::function<void()>& body);

} // namespace velmora::test
