#pragma once

namespace velmora {

// `velmora --browser …`: serves the page on 127.0.0.1, prints its address, opens it in a browser's
// app window and ends when the page is gone. Returns the exit code of a usage or start-up error;
// otherwise the process ends inside, abandoning running downloads as the window's end does.
int run_browser_front_end(int argc, char** argv);

} // namespace velmora
