#pragma once
// Asks the memory system early for the lines holding some of an object's fields and nothing
// else of it: a pass that reads two fields of a large object then waits on one line, not on all
// of them. Branch-free, since where a run of fields falls against the lines differs from object
// to object: a duplicate request costs less than a mispredicted test.

#include <cstddef>
#include <utility>

// The lines of a run of fields up to 64 bytes long, from the first given field to the last
// (both included).
template <class A, class B> inline void prefetchFieldLines(const A* first, const B* last) {
    __builtin_prefetch(first);
    __builtin_prefetch(reinterpret_cast<const char*>(last + 1) - 1);
}

// Every line of one value (a member struct, say), whatever its alignment.
template <class T> inline void prefetchWhole(const T* value) {
    const char* at = reinterpret_cast<const char*>(value);
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        (__builtin_prefetch(at + k * 64), ...);
    }
    (std::make_index_sequence<(sizeof(T) + 63) / 64>());
    __builtin_prefetch(at + sizeof(T) - 1);
}
