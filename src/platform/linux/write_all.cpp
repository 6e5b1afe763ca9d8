/*
 * Repeats the system's write on what remains of the view until nothing is left.
 */
#include "platform/linux/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace velmora::platform {

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // Nothing was written, so the same bytes go again.
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace velmora::platform
