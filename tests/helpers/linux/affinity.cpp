/*
 * Pins the calling thread to the lowest processor in its affinity mask while the body runs, then
 * restores the saved mask; a mask of {2, 3} picks processor 2 and returns 2.
 */
#include "helpers/affinity.h"

#include <sched.h>

namespace velmora::test {

size_t with_one_core(const std::function<void()>& body)
{
    cpu_set_t all;
    if (::sched_getaffinity(0, sizeof all, &all) != 0)
        return 0;
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0)
        return 0;
    body();
    ::sched_setaffinity(0, sizeof all, &all);
    return size_t(CPU_COUNT(&all));
}

} // namespace velmora::test
