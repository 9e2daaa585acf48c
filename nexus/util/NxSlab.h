#pragma once
// Fixed-size chunks carved from 64 KiB blocks, for objects made in great numbers and kept for
// the program's life (the pools' points): chunks made one after another lie side by side, so
// the parts of one object and the objects of a group walk memory in order.
//
// Blocks are never handed back to the system; a freed chunk is reused by the next request of
// its size. Under AddressSanitizer a free chunk is poisoned, so a use after free still shows.
// NxSlabAllocator<T> is the allocator for allocate_shared: one slab per allocated type, ordinary
// shared ownership on top (use counts, weak references and destruction are unchanged).

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class NxSlab {
public:
    static constexpr std::size_t BLOCK_BYTES = 64 * 1024;

    // chunkBytes is rounded up to a multiple of alignment; chunks larger than a block's
    // share are not for a slab (allocate then gives null).
    NxSlab(std::size_t chunkBytes, std::size_t alignment);
    NxSlab(const NxSlab&) = delete;
    NxSlab& operator=(const NxSlab&) = delete;
    ~NxSlab();

    // A free chunk; null when a new block cannot be had or the chunk size is unusable.
    void* allocate();
    // p must come from allocate on this slab (see holds).
    void deallocate(void* p);
    // Whether p lies inside one of this slab's blocks.
    bool holds(const void* p) const;

    std::size_t chunkBytes() const { return chunk_; }
    std::size_t blockCount() const;

    // The slab of chunks of this size and alignment, made once and kept for the program's
    // life, so that objects freed during static destruction still find it.
    static NxSlab& forSize(std::size_t chunkBytes, std::size_t alignment);

private:
    std::size_t chunk_;
    std::size_t alignment_;
    mutable std::mutex mutex_;
    std::vector<char*> blocks_;
    std::vector<void*> free_; // kept apart from the chunks, so a whole free chunk is poisoned
    char* fresh_ = nullptr;   // the untouched tail of the newest block
    char* freshEnd_ = nullptr;
};

template <class T> class NxSlabAllocator {
public:
    using value_type = T;

    NxSlabAllocator() noexcept = default;
    template <class U> NxSlabAllocator(const NxSlabAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 1)
            if (void* p = slab().allocate()) return static_cast<T*>(p);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        NxSlab& s = slab();
        if (n == 1 && s.holds(p))
            s.deallocate(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    static NxSlab& slab() {
        static NxSlab& s = NxSlab::forSize(sizeof(T), alignof(T));
        return s;
    }

    template <class U> bool operator==(const NxSlabAllocator<U>&) const noexcept { return true; }
};
