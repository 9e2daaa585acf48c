/*
 * Puts a counting item through the pool's get, put and putUnsafe, and judges each step by pointer
 * identity, the item's destroy counter and the pool's _count.
 */
#include <gtest/gtest.h>

#include "nexus/util/NxPool.h"

namespace {
struct Item : rt::Object, INxDestroyable {
    int destroyed = 0;
    int payload = 0;
    void destroy() override { ++destroyed; }
};
} // namespace

TEST(NxPool, GetReusesWhatWasPut) {
    NxPool<Item> pool;
    Item* a = pool.get();
    ASSERT_NE(a, nullptr);
    a->payload = 5;
    pool.putUnsafe(a);
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(pool.get(), a);
    EXPECT_EQ(a->payload, 5); // reused as it is
}

TEST(NxPool, UnsafePutTwiceStoresTwice) {
    NxPool<Item> pool;
    Item* a = pool.get();
    // putUnsafe does not check whether the item is already pooled, so both puts take a slot and
    // the two gets below hand out the same object twice.
    pool.putUnsafe(a);
    pool.putUnsafe(a);
    EXPECT_EQ(pool.get(), a);
    EXPECT_EQ(pool.get(), a);
}

TEST(NxPool, SecondPutIsIgnoredButStaleSlotIsNot) {
    NxPool<Item> pool;
    Item* a = pool.get();
    pool.put(a);
    pool.put(a);
    EXPECT_EQ(pool._count, 1);
    EXPECT_EQ(a->destroyed, 1);
    EXPECT_EQ(pool.get(), a); // slot 0 is now stale
    // The get took the count to 0 but left the pointer in slot 0. The put must not mistake that
    // for a pooled item: it stores again and destroyed goes from 1 to 2.
    pool.put(a);
    EXPECT_EQ(pool._count, 1);
    EXPECT_EQ(a->destroyed, 2);
    pool.put(nullptr);
    pool.putUnsafe(nullptr);
    EXPECT_EQ(pool._count, 1);
}

// A pooled object made elsewhere must stay alive once its maker lets go of it.
TEST(NxPool, KeepsObjectsMadeElsewhereAlive) {
    NxPool<Item> pool;
    WeakRef<Item> watch;
    {
        auto outside = make<Item>();
        outside->payload = 7;
        watch = outside;
        pool.put(outside.get());
    }
    ASSERT_FALSE(watch.expired());
    Item* back = pool.get();
    EXPECT_EQ(back, watch.lock().get());
    EXPECT_EQ(back->payload, 7);
}
