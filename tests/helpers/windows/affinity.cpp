/*
 * Runs a function with the process pinned to one processor, then restores the mask and returns how
 * many processors it held, or 0 without running it.
 */
#include "helpers/affinity.h"

#include <bit>
#include <cstdint>
#include <windows.h>

namespace velmora::test {

size_t with_one_core(const std::function<void()>& body)
{
    DWORD_PTR all = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &all, &system) || all == 0)
        return 0;
    // For 0b1100 this gives 0b0100.
    DWORD_PTR one = all & (~all + 1); // the lowest processor of the set
    if (!SetProcessAffinityMask(GetCurrentProcess(), one))
        return 0;
    body();
    SetProcessAffinityMask(GetCurrentProcess(), all);
    return size_t(std::popcount(uint64_t(all)));
}

} // namespace velmora::test
