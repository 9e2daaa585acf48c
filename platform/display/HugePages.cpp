#include "platform/display/HugePages.h"

#include <cstdint>
#include <cstdlib>

#include <mutex>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace display {

namespace {
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
// A library asks for a little more than its pixels (room to align them): a block only as
// large as the pixels could not serve it.
constexpr std::size_t kSlackBytes = std::size_t{64} << 10;

// The ranges advised since the last releaseFree (a few dozen large images a screen).
struct Advised {
    std::mutex mutex;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
};
Advised& advised() {
    static auto* a = new Advised; // never destroyed: blocks are freed during static destruction
    return *a;
}
} // namespace

void HugePages::advise(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (!block || bytes < MIN_BYTES || bytes > UINTPTR_MAX - at) return;
    const std::uintptr_t begin = (at + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t end = (at + bytes) & ~(kHugePageBytes - 1);
    // Advice only: refused (no such pages here), the block just faults in as before.
    if (end <= begin) return;
    if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) != 0) return;
    Advised& a = advised();
    std::lock_guard lock(a.mutex);
    a.ranges.emplace_back(begin, end);
#else
    (void)block;
    (void)bytes;
#endif
}

void HugePages::prepareFor(std::size_t bytes) {
    if (bytes < MIN_BYTES || bytes > SIZE_MAX - kSlackBytes) return;
    void* block = std::malloc(bytes + kSlackBytes);
    advise(block, bytes + kSlackBytes);
    std::free(block);
}

void HugePages::releaseFree() {
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    {
        Advised& a = advised();
        std::lock_guard lock(a.mutex);
        ranges.swap(a.ranges);
    }
    for (const auto& [begin, end] : ranges)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
#endif
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace display
