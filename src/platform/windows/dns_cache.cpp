/*
 * Runs ipconfig to its end, without a window; a failed start or exit code is ignored.
 */
#include "platform/dns_cache.h"

#include "platform/windows/command_line.h"
#include "platform/windows/system_programs.h"

namespace velmora::platform {

void flush_dns_cache()
{
    (void)run_helper(command_line({system_program(SystemProgram::ipconfig), L"/flushdns"}), ErrorStream::discard);
}

} // namespace velmora::platform
