#pragma once

namespace velmora {

// `velmora call NAME [ARGS] [--follow]` with argv after "call".
int run_call_mode(int argc, char** argv);

} // namespace velmora
