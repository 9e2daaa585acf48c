#pragma once
// One heap block holding several objects that are made together and used together (a
// sprite's controller, matrix and colour transform), so that reaching them costs one walk
// through memory instead of one wait per object.
//
// Each object is still an ordinary shared object with its own use counts: it lives as long as
// someone holds it, past its maker if need be, and weak references expire as usual. The block
// goes when its maker has released it and the last object in it is gone. A request that does
// not fit the block is served from the heap.

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "runtime/Object.h"

class NxArena {
public:
    // An arena of capacity bytes, held once by its maker, who gives that hold back with release.
    static NxArena* create(std::size_t capacity);
    NxArena(const NxArena&) = delete;
    NxArena& operator=(const NxArena&) = delete;

    void release();

    // As make<T>(args...), with the object and its use counts placed in this arena.
    template <class T, class... Args> Ref<T> make(Args&&... args) {
        Ref<T> object = std::allocate_shared<T>(Allocator<T>(this));
        object->construct(std::forward<Args>(args)...);
        return object;
    }

    // Whether p lies in this arena's storage.
    bool holds(const void* p) const;
    std::size_t used() const { return used_; }
    std::size_t capacity() const { return capacity_; }

    template <class T> class Allocator {
    public:
        using value_type = T;

        explicit Allocator(NxArena* arena) noexcept : arena_(arena) {}
        template <class U> Allocator(const Allocator<U>& other) noexcept : arena_(other.arena_) {}

        T* allocate(std::size_t n) {
            if (void* p = arena_->allocate(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
            return std::allocator<T>().allocate(n);
        }
        // The arena may be gone once this returns: nothing of it is touched afterwards.
        void deallocate(T* p, std::size_t n) noexcept {
            if (arena_->holds(p))
                arena_->free(p, n * sizeof(T));
            else
                std::allocator<T>().deallocate(p, n);
        }

        template <class U> bool operator==(const Allocator<U>& other) const noexcept {
            return arena_ == other.arena_;
        }

    private:
        template <class U> friend class Allocator;
        NxArena* arena_;
    };

private:
    NxArena(std::size_t capacity) : capacity_(capacity) {}
    ~NxArena() = default;

    char* storage();
    const char* storage() const;
    // Null when bytes do not fit what is left; each success is one more hold on the arena.
    void* allocate(std::size_t bytes, std::size_t alignment);
    // Gives back what allocate handed out, and its hold.
    void free(void* p, std::size_t bytes);
    void drop();

    std::atomic<std::size_t> holds_{1};
    std::size_t used_ = 0;
    std::size_t capacity_;
};
