/*
 * Hands out pieces of a single heap block that begins with the arena object itself. A hold count,
 * one for the maker and one for each successful allocation, decides when the block goes: release
 * and free both end in drop, and the last drop frees it. Freed space is not handed out again,
 * since used_ only grows.
 */
#include "nexus/util/NxArena.h"

#include <functional>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define NX_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NX_ARENA_ASAN 1
#endif
#endif

#ifdef NX_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define NX_ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NX_ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NX_ARENA_POISON(p, n) ((void)(p), (void)(n))
#define NX_ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The arena's size rounded up to the default new alignment, so that storage starts on such a
// boundary: with an alignment of 16, 24 bytes become 32.
constexpr std::size_t kHeader = (sizeof(NxArena) + __STDCPP_DEFAULT_NEW_ALIGNMENT__ - 1) /
                                __STDCPP_DEFAULT_NEW_ALIGNMENT__ * __STDCPP_DEFAULT_NEW_ALIGNMENT__;

} // namespace

NxArena* NxArena::create(std::size_t capacity) {
    void* memory = ::operator new(kHeader + capacity);
    auto* arena = new (memory) NxArena(capacity);
    // Until handed out, the storage is off limits, so a stray access shows under the sanitizer.
    NX_ARENA_POISON(arena->storage(), capacity);
    return arena;
}

char* NxArena::storage() {
    return reinterpret_cast<char*>(this) + kHeader;
}
const char* NxArena::storage() const {
    return reinterpret_cast<const char*>(this) + kHeader;
}

void NxArena::release() {
    drop();
}

bool NxArena::holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return std::less_equal<>()(storage(), c) && std::less<>()(c, storage() + capacity_);
}

void* NxArena::allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment == 0 || alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__) return nullptr;
    // Rounds up to the alignment: used_ 20 at alignment 8 starts at 24.
    const std::size_t start = (used_ + alignment - 1) / alignment * alignment;
    // Subtracting, once start is known to fit, keeps a huge byte count from wrapping round.
    if (start > capacity_ || bytes > capacity_ - start) return nullptr;
    used_ = start + bytes;
    holds_.fetch_add(1, std::memory_order_relaxed);
    char* p = storage() + start;
    NX_ARENA_UNPOISON(p, bytes);
    return p;
}

void NxArena::free(void* p, std::size_t bytes) {
    NX_ARENA_POISON(p, bytes);
    drop();
}

void NxArena::drop() {
    // The last holder must see the other threads' writes before it destroys the block, hence
    // acq_rel.
    if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    NX_ARENA_UNPOISON(storage(), capacity_);
    this->~NxArena();
    ::operator delete(static_cast<void*>(this));
}
