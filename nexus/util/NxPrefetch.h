#pragma once
// Asks the memory system early for the lines holding a run of an object's fields, from the
// first given field to the last (both included), and nothing else of the object: a pass that
// reads two fields of a large object then waits on one line, not on all of them.

#include <cstdint>

template <class A, class B> inline void prefetchFieldLines(const A* first, const B* last) {
    const char* from = reinterpret_cast<const char*>(first);
    const char* to = reinterpret_cast<const char*>(last + 1) - 1;
    __builtin_prefetch(from);
    // A run of up to two lines: the end's line, when it is another one.
    if ((reinterpret_cast<std::uintptr_t>(from) ^ reinterpret_cast<std::uintptr_t>(to)) >= 64)
        __builtin_prefetch(to);
}

// The same for a longer run: every line from the first byte of first to the last byte of last.
template <class A, class B> inline void prefetchFieldRange(const A* first, const B* last) {
    const auto from = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t{63};
    const auto to = reinterpret_cast<std::uintptr_t>(last + 1) - 1;
    for (std::uintptr_t line = from; line <= to; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
