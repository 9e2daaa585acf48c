#pragma once
// The largest single heap block allocated while one of these is alive, and the bytes of all
// blocks allocated then, seen through the AddressSanitizer allocator's hooks. Outside a sanitized build there
// are no hooks: available() is false and tests that rely on it skip that check.

#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace testsupport {

class LargestAllocation {
public:
    LargestAllocation() {
        static const bool installed = install();
        available_ = installed;
        largest() = 0;
        total() = 0;
        watching() = true;
    }
    ~LargestAllocation() { watching() = false; }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    bool available() const { return available_; }
    size_t bytes() const { return largest(); }
    // Every block counted, freed or not.
    size_t allocated() const { return total(); }

private:
    bool available_ = false;

    static std::atomic<size_t>& largest() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static std::atomic<size_t>& total() {
        static std::atomic<size_t> value{0};
        return value;
    }
    static std::atomic<bool>& watching() {
        static std::atomic<bool> value{false};
        return value;
    }
    static void onMalloc(const volatile void*, size_t size) {
        if (!watching()) return;
        total() += size;
        size_t seen = largest();
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void onFree(const volatile void*) {}
    static bool install() {
        largest();
        total();
        watching();
        return __sanitizer_install_malloc_and_free_hooks &&
               __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    }
};

} // namespace testsupport
