/*
 * Repeats WriteFile until all bytes are written or a write fails.
 */
#include "platform/windows/write_all.h"

#include <algorithm>

namespace velmora::platform {

bool write_all(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // A DWORD cannot hold every size_t, so 2.5 GiB is offered as 1, 1 and 0.5 GiB.
        DWORD chunk = DWORD(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace velmora::platform
