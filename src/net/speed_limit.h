#pragma once

#include <cstdint>

namespace velmora::net {

// The one receive budget shared by every download connection of the process, whichever download
// it serves: at most `bytes_per_second` in all, 0 for none. Takes effect on running transfers too.
void set_speed_limit(uint64_t bytes_per_second);

} // namespace velmora::net
