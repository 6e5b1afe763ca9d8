#pragma once

namespace velmora::shell {

// Hands a web link to the desktop's default browser; failures are silent, as for a click that
// opens nothing.
void open_in_system_browser(const char* uri);

} // namespace velmora::shell
