/*
 * Reports a failed check on standard error, then aborts the process.
 */
#include "base/result.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {

void verify_failed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "VERIFY(%s) failed at %s:%d\n", what, file, line);
    std::abort();
}

} // namespace velmora
