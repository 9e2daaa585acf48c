#include "platform/display/HugePages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace display {

namespace {
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
// A library asks for a little more than its pixels (room to align them): a block only as
// large as the pixels could not serve it.
constexpr std::size_t kSlackBytes = std::size_t{64} << 10;
} // namespace

void HugePages::advise(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    if (!block || bytes < MIN_BYTES || bytes > UINTPTR_MAX - at) return;
    const std::uintptr_t begin = (at + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t end = (at + bytes) & ~(kHugePageBytes - 1);
    // Advice only: refused (no such pages here), the block just faults in as before.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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

} // namespace display
