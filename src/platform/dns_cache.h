#pragma once

namespace velmora::platform {

// Asks the system's resolver to forget cached answers, so a changed hosts file counts at once.
// Best effort: a missing tool or a failure is ignored.
void flush_dns_cache();

} // namespace velmora::platform
