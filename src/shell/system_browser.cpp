/*
 * Passes the link to platform::open_web_link and discards the outcome.
 */
#include "shell/system_browser.h"

#include "platform/shell_open.h"

namespace velmora::shell {

void open_in_system_browser(const char* uri) { (void)platform::open_web_link(uri); }

} // namespace velmora::shell
