#include "shell/system_browser.h"

#include <gio/gio.h>

namespace velmora::shell {

void open_in_system_browser(const char* uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
        g_error_free(error);
}

} // namespace velmora::shell
