#include "shell/shell.h"

// What the executable looks up when it opens the window; everything else of the core the window
// uses is the executable's own, so there is one command table and one AppState.
extern "C" __attribute__((visibility("default"))) int velmora_run_window(int argc, char** argv)
{
    return velmora::shell::run_window(argc, argv);
}
