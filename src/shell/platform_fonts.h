#pragma once

#include <webkit2/webkit2.h>

namespace velmora::shell {

// Names the font families of this platform to the page (its --platform-font and --platform-mono),
// so that its first layout does not look up, for every font it uses, the Windows and macOS
// families it lists before them.
void add_platform_fonts(WebKitUserContentManager* content);

} // namespace velmora::shell
