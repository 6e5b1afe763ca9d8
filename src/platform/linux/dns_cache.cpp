#include "platform/dns_cache.h"

#include "platform/process.h"

namespace velmora::platform {

void flush_dns_cache()
{
    // systemd-resolved keeps the only common cache; without it there is nothing to flush.
    if (auto resolvectl = find_program("resolvectl"))
        (void)run_captured({resolvectl->string(), "flush-caches"});
}

} // namespace velmora::platform
