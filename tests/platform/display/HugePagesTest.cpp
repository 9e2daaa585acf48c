#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/display/HugePages.h"

using display::HugePages;

namespace {

// A word that differs from its neighbours', so a page lost, cleared or moved shows.
uint64_t hugePagesPattern(size_t at) {
    return (at + 1) * 0x9e3779b97f4a7c15ull;
}

} // namespace

// The advice is asked for live blocks full of pixels: it must leave every byte of the block
// and of the memory around it as it was, whatever the block's size and alignment, and the
// block must stay writable.
TEST(HugePages, AdviceKeepsEveryByteInAndAroundTheBlock) {
    constexpr size_t kMiB = size_t{1} << 20;
    struct Case {
        const char* name;
        size_t offset, bytes;
    };
    const Case cases[] = {
        {"below the size for big pages", 0, HugePages::MIN_BYTES - 1},
        {"exactly the size", 0, HugePages::MIN_BYTES},
        {"odd start and length", 4093, 9 * kMiB + 17},
        {"empty", 100, 0},
    };
    const size_t arena = 16 * kMiB, words = arena / sizeof(uint64_t);
    std::unique_ptr<uint64_t, decltype(&std::free)> memory(static_cast<uint64_t*>(std::malloc(arena)),
                                                           &std::free);
    ASSERT_TRUE(memory);
    uint64_t* word = memory.get();
    uint8_t* base = reinterpret_cast<uint8_t*>(word);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.offset + c.bytes, arena);
        for (size_t i = 0; i < words; ++i)
            word[i] = hugePagesPattern(i);
        HugePages::advise(base + c.offset, c.bytes);
        size_t firstChanged = words;
        for (size_t i = 0; i < words && firstChanged == words; ++i)
            if (word[i] != hugePagesPattern(i)) firstChanged = i;
        EXPECT_EQ(firstChanged, words) << "word " << firstChanged << " changed";
        if (c.bytes > 0) {
            base[c.offset + c.bytes - 1] = 0x5a;
            EXPECT_EQ(base[c.offset + c.bytes - 1], 0x5a);
        }
    }
    HugePages::advise(nullptr, 64 * kMiB); // no block: nothing to do
}

// Readying the heap for a driver's block takes nothing away: blocks of that size and others
// are still handed out and hold what is written to them.
TEST(HugePages, PreparingTheHeapLeavesItUsable) {
    for (const size_t bytes : {size_t{0}, HugePages::MIN_BYTES / 2, HugePages::MIN_BYTES * 3 + 12345}) {
        SCOPED_TRACE(bytes);
        HugePages::prepareFor(bytes);
        const size_t take = bytes + 64;
        std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::malloc(take)),
                                                             &std::free);
        ASSERT_TRUE(block);
        std::memset(block.get(), 0xa5, take);
        EXPECT_EQ(block.get()[0], 0xa5);
        EXPECT_EQ(block.get()[take - 1], 0xa5);
    }
    HugePages::prepareFor(SIZE_MAX); // no block can have this size: nothing is taken
}
