#pragma once

#include <cstddef>

#include "settings/settings.h"

namespace velmora {

// Connections a new download may open: `maxConnections`, where 0 and 1 both mean one (the plain
// single-connection transfer), and never more than the most a download opens.
size_t download_connections(const Settings& settings);

// Makes `speedLimit` (null or 0: none) the budget of every download connection, running ones too.
void apply_speed_limit(const Settings& settings);

} // namespace velmora
