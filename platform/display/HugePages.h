#pragma once
// Large pixel blocks backed by 2 MiB pages. Where memory is virtualised, the first touch of
// each fresh 4 KiB page is a fault that can cost tens of microseconds, so the first touch of
// a big image (its decode, the driver's store for its texture) can cost more than decoding
// it; with one fault per 2 MiB page it costs a half to a tenth of that. Blocks below
// MIN_BYTES, and systems without the advice, are left as they are.

#include <cstddef>

namespace display {

class HugePages {
public:
    static constexpr std::size_t MIN_BYTES = std::size_t{4} << 20;

    // Asks for 2 MiB pages over the whole 2 MiB pages inside the block. Only its untouched
    // pages change: the contents stay as they are.
    static void advise(void* block, std::size_t bytes);
    // Readies the heap for a block of this size that a library is about to allocate (the GL
    // driver's store of a new texture): a block of the size is taken, advised and given back,
    // and the allocation that comes next for that size is served from it.
    static void prepareFor(std::size_t bytes);

    // Gives the pages that lie free in the heap back to the system, wherever they lie (large
    // blocks are kept in the heap for reuse, see app::Application). The advice given so far is
    // withdrawn first: inside an advised range the kernel would fill a given-back hole with a
    // whole 2 MiB page again. For a moment after a screen switch, when what the screen before
    // freed and the new one did not take again is free for good; blocks still in use keep the
    // pages they have.
    static void releaseFree();

    HugePages() = delete;
};

} // namespace display
