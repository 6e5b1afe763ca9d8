#pragma once

#include <cstddef>

namespace velmora {

// The longest request the page's protocol takes, a line of the bridge or a body of another front end.
// The page's largest request is a few kilobytes; a longer one is refused without being held in
// memory.
inline constexpr size_t max_bridge_request = size_t(16) << 20;

// `velmora bridge`: the page's protocol as JSON lines on standard input and output.
int run_bridge_mode(int argc, char** argv);

} // namespace velmora
