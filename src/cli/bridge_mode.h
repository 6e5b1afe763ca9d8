#pragma once

namespace velmora {

// `velmora bridge`: the page's protocol as JSON lines on standard input and output.
int run_bridge_mode(int argc, char** argv);

} // namespace velmora
