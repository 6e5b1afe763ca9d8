/*
 * Turns stored settings into download limits: a connection count kept within bounds, and a speed
 * budget in which an unset value becomes 0.
 */
#include "downloader/download_settings.h"

#include <algorithm>

#include "downloader/segmented_download.h"
#include "net/speed_limit.h"

namespace velmora {

size_t download_connections(const Settings& settings)
{
    return std::clamp<size_t>(settings.max_connections, 1, most_connections);
}

void apply_speed_limit(const Settings& settings) { net::set_speed_limit(settings.speed_limit.value_or(0)); }

} // namespace velmora
