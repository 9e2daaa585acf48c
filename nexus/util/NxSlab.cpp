/*
 * Hands out equal-sized chunks cut from large blocks and takes them back for reuse. Freed chunks
 * go on a list that allocate empties before cutting new ones, and blocks are released only when
 * the slab is destroyed. A mutex guards these lists. Under AddressSanitizer, memory not handed out
 * is poisoned, so a stray access is reported.
 */
#include "nexus/util/NxSlab.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define NX_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NX_SLAB_ASAN 1
#endif
#endif

#ifdef NX_SLAB_ASAN
#include <sanitizer/asan_interface.h>
#define NX_SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NX_SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NX_SLAB_POISON(p, n) ((void)(p), (void)(n))
#define NX_SLAB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Integer division drops the remainder: 20 rounded to 16 is 35 / 16 * 16 = 32.
std::size_t roundUp(std::size_t value, std::size_t to) {
    return (value + to - 1) / to * to;
}

} // namespace

NxSlab::NxSlab(std::size_t chunkBytes, std::size_t alignment) {
    alignment_ = std::max<std::size_t>(alignment, 1);
    // Alignments beyond what operator new gives a block cannot be kept inside it.
    if (alignment_ > __STDCPP_DEFAULT_NEW_ALIGNMENT__ || (alignment_ & (alignment_ - 1)) != 0) {
        // Zero marks a slab that serves nothing: allocate returns null, and the caller needs
        // another source.
        chunk_ = 0;
        return;
    }
    chunk_ = roundUp(std::max<std::size_t>(chunkBytes, 1), alignment_);
    // A block must hold at least four chunks, or the slab declines the size.
    if (chunk_ > BLOCK_BYTES / 4) chunk_ = 0;
}

NxSlab::~NxSlab() {
    for (char* block : blocks_) {
        NX_SLAB_UNPOISON(block, BLOCK_BYTES);
        ::operator delete(block);
    }
}

void* NxSlab::allocate() {
    if (chunk_ == 0) return nullptr;
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
        void* chunk = free_.back();
        free_.pop_back();
        NX_SLAB_UNPOISON(chunk, chunk_);
        return chunk;
    }
    // A tail too short for one chunk is left unused when a new block starts.
    if (fresh_ == nullptr || static_cast<std::size_t>(freshEnd_ - fresh_) < chunk_) {
        char* block = static_cast<char*>(::operator new(BLOCK_BYTES, std::nothrow));
        if (!block) return nullptr;
        blocks_.push_back(block);
        // Kept in address order for the binary search in holds.
        std::sort(blocks_.begin(), blocks_.end(), std::less<>());
        NX_SLAB_POISON(block, BLOCK_BYTES);
        fresh_ = block;
        freshEnd_ = block + BLOCK_BYTES;
    }
    void* chunk = fresh_;
    fresh_ += chunk_;
    NX_SLAB_UNPOISON(chunk, chunk_);
    return chunk;
}

void NxSlab::deallocate(void* p) {
    if (!p) return;
    std::lock_guard lock(mutex_);
    try {
        // The list lives outside the chunks, so a freed chunk is not written to and can be
        // poisoned whole.
        free_.push_back(p);
    } catch (const std::bad_alloc&) {
        return; // out of memory for the list: the chunk stays unused rather than lost in a crash
    }
    NX_SLAB_POISON(p, chunk_);
}

// Tells whether p lies within a block, even in a chunk that is free or not yet cut.
bool NxSlab::holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    std::lock_guard lock(mutex_);
    // The last block starting at or before p is the only one that can hold it.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), c, std::less<>());
    if (it == blocks_.begin()) return false;
    const char* block = *--it;
    return std::less_equal<>()(block, c) && std::less<>()(c, block + BLOCK_BYTES);
}

std::size_t NxSlab::blockCount() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

NxSlab& NxSlab::forSize(std::size_t chunkBytes, std::size_t alignment) {
    // Kept for the program's life: objects freed during static destruction still come back here.
    static auto* registryMutex = new std::mutex();
    static auto* registry = new std::map<std::pair<std::size_t, std::size_t>, NxSlab*>();
    std::lock_guard lock(*registryMutex);
    // Keyed by the exact request: sizes 20 and 24 with alignment 8 get separate slabs, though both
    // use chunks of 24.
    NxSlab*& slab = (*registry)[{chunkBytes, alignment}];
    if (!slab) slab = new NxSlab(chunkBytes, alignment);
    return *slab;
}
