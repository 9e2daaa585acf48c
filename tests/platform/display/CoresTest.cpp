// The cores the picture decoders count: those this process may run on (its affinity, as
// `taskset -c 0,1` sets it), not every core of the machine.

#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "platform/display/Cores.h"

TEST(Cores, CountsTheCoresTheThreadMayRunOn) {
    cpu_set_t given;
    CPU_ZERO(&given);
    ASSERT_EQ(sched_getaffinity(0, sizeof given, &given), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &given)) allowed.push_back(cpu);
    EXPECT_EQ(display::Cores::usable(), static_cast<int>(allowed.size()));

    // The first one, then the first two, of the cores the test was given.
    for (const size_t count : {size_t{1}, size_t{2}}) {
        if (allowed.size() < count) continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &narrowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(display::Cores::usable(), static_cast<int>(count));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof given, &given), 0);
}
