#include "platform/random_bytes.h"

#include <cstdio>
#include <windows.h>

#include <bcrypt.h>

namespace velmora::platform {

Result<void> fill_random(std::span<unsigned char> out)
{
    NTSTATUS status = BCryptGenRandom(nullptr, out.data(), ULONG(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        char text[48];
        std::snprintf(text, sizeof text, "BCryptGenRandom: NTSTATUS 0x%08lx", static_cast<unsigned long>(status));
        return fail(text);
    }
    return {};
}

} // namespace velmora::platform
