#pragma once

namespace velmora::shell {

// Opens the window with the page and runs its event loop; returns the exit code when the shell
// cannot start (closing the window ends the process from inside the loop).
int run_window(int argc, char** argv);

} // namespace velmora::shell
