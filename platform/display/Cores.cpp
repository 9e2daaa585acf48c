#include "platform/display/Cores.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace display {

int Cores::usable() {
#if defined(__linux__)
    // The kernel refuses a set smaller than its own (EINVAL) on a machine of more cores than a
    // set holds, so the set grows until the kernel's fits, up to a bound.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        const bool got = sched_getaffinity(0, bytes, set) == 0;
        const int error = errno;
        const int count = got ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (count > 0) return count;
        if (got || error != EINVAL) break;
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(all, 1, INT_MAX));
}

} // namespace display
