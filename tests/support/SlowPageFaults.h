#pragma once
// A slow machine's page faults, reproduced on any machine: while one lives, each growth of a
// song script's memory (Lua's own, or what the host builds for a call) costs the thread as
// much more processor time per 4 KiB page as given, spent in real page faults on a scratch
// mapping of its own. So the time is the kernel's, as a slow fault's is, and it falls where
// the script's fresh pages do.

#include <sys/mman.h>

#include <cstddef>

#include "platform/app/CpuAlarm.h"
#include "source/LuaSandbox.h"

class SlowPageFaults {
public:
    explicit SlowPageFaults(double microsecondsPerPage) : previous_(LuaSandbox::onMemoryGrowth) {
        costUs() = microsecondsPerPage;
        owedUs() = 0;
        LuaSandbox::onMemoryGrowth = pay;
    }
    ~SlowPageFaults() { LuaSandbox::onMemoryGrowth = previous_; }
    SlowPageFaults(const SlowPageFaults&) = delete;
    SlowPageFaults& operator=(const SlowPageFaults&) = delete;

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kScratchBytes = size_t(1) << 20;
    void (*previous_)(size_t);

    static double& costUs() {
        static double cost = 0;
        return cost;
    }
    static double& owedUs() {
        static double owed = 0;
        return owed;
    }
    // Paid in pieces of at least 50 us, so that small allocations add up.
    static void pay(size_t bytes) {
        owedUs() += double(bytes) / kPage * costUs();
        if (owedUs() < 50) return;
        static char* const scratch = static_cast<char*>(
            mmap(nullptr, kScratchBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        static size_t next = 0;
        if (scratch == MAP_FAILED) return;
        const double until = app::CpuAlarm::threadCpuMs() + owedUs() / 1000;
        owedUs() = 0;
        // A fault at a time: on a loaded machine one real fault may take longer than what is owed.
        while (app::CpuAlarm::threadCpuMs() < until) {
            scratch[next] = 1; // a fresh page: a fault
            next += kPage;
            if (next == kScratchBytes) {
                madvise(scratch, kScratchBytes, MADV_DONTNEED); // fresh again
                next = 0;
            }
        }
    }
};
