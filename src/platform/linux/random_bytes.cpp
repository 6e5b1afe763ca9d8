#include "platform/random_bytes.h"

#include <cerrno>
#include <sys/random.h>

#include "platform/files.h"

namespace velmora::platform {

Result<void> fill_random(std::span<unsigned char> out)
{
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(system_error_text(errno));
        }
        done += size_t(n);
    }
    return {};
}

} // namespace velmora::platform
