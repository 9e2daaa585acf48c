#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/math/NxPoint.h"
#include "nexus/util/NxSlab.h"

namespace {

std::uintptr_t slabAddress(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

} // namespace

// Chunks come side by side, a freed one is the next handed out, and a run longer than a block
// spills into new blocks without handing anything out twice.
TEST(NxSlab, ChunksLieSideBySideAndComeBack) {
    NxSlab slab(40, 8);
    ASSERT_EQ(slab.chunkBytes(), 40u);
    void* a = slab.allocate();
    void* b = slab.allocate();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(slabAddress(b) - slabAddress(a), 40u);
    EXPECT_TRUE(slab.holds(a));
    EXPECT_TRUE(slab.holds(b));
    int local = 0;
    auto heap = std::make_unique<char[]>(40);
    EXPECT_FALSE(slab.holds(&local));
    EXPECT_FALSE(slab.holds(heap.get()));

    slab.deallocate(a);
    EXPECT_EQ(slab.allocate(), a);

    const std::size_t perBlock = NxSlab::BLOCK_BYTES / 40;
    std::set<void*> seen{a, b};
    for (std::size_t i = 0; i < 2 * perBlock; ++i) {
        void* p = slab.allocate();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(seen.insert(p).second) << "chunk handed out twice";
        ASSERT_TRUE(slab.holds(p));
        ASSERT_EQ(slabAddress(p) % 8, 0u);
    }
    EXPECT_EQ(slab.blockCount(), 3u);
    for (void* p : seen)
        slab.deallocate(p);
}

// Sizes a block cannot hold a few of, and alignments a block cannot promise, are refused, and
// the allocator then takes from the heap.
TEST(NxSlab, UnusableSizesFallBackToTheHeap) {
    struct Cases {
        std::size_t bytes, alignment;
    };
    for (const Cases c : {Cases{NxSlab::BLOCK_BYTES, 8}, Cases{64, 3}, Cases{64, 4096}}) {
        NxSlab slab(c.bytes, c.alignment);
        EXPECT_EQ(slab.allocate(), nullptr) << c.bytes << " bytes aligned to " << c.alignment;
        EXPECT_EQ(slab.blockCount(), 0u);
    }
    struct Big {
        char bytes[NxSlab::BLOCK_BYTES];
    };
    auto big = std::allocate_shared<Big>(NxSlabAllocator<Big>());
    big->bytes[0] = 1;
    EXPECT_EQ(big->bytes[0], 1);
}

// The points a pool builds for a new sprite come from the slab, one after another, and stay
// ordinary shared objects: a Ref taken from one keeps working and a weak one sees it alive.
TEST(NxSlab, PoolBuildsPointsTogether) {
    // Drain what the pool holds, so that the sprite's points are built now, and use up chunks
    // that objects of the same size freed earlier in this process may have left.
    std::vector<NxPoint*> drained;
    while (NxPoint::_pool.length() > 0)
        drained.push_back(NxPoint::get());
    for (int i = 0; i < 256; ++i)
        drained.push_back(NxPoint::get());
    auto sprite = make<NxSprite>();
    std::vector<NxPoint*> points = {sprite->velocity, sprite->acceleration, sprite->drag,
                                    sprite->maxVelocity};
    std::size_t sideBySide = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        Ref<NxPoint> held = points[i]->selfAs<NxPoint>();
        WeakRef<NxPoint> weak = held;
        EXPECT_FALSE(weak.expired());
        if (i > 0 && slabAddress(points[i]) - slabAddress(points[i - 1]) < 2 * sizeof(NxPoint) + 64)
            ++sideBySide;
    }
    // Built one after another, so side by side; a block may end between two of them.
    EXPECT_GE(sideBySide, points.size() - 2);
    sprite->destroy();
    for (NxPoint* p : drained)
        p->put();
}
