// The free-listed chain nodes: destroying a chain of any length, and recycling in order.
#include "nexus/system/NxLinkedList.h"

#include <gtest/gtest.h>

TEST(NxLinkedList, DestroyingALongChainRecyclesEveryNodeHeadFirst) {
    NxLinkedList::_cachedListsHead = nullptr;
    NxLinkedList::_NUM_CACHED_NX_LIST = 0;
    constexpr Int length = 300000; // far deeper than the stack allows one call per node
    auto head = make<NxLinkedList>();
    head->object = make<NxObject>();
    NxLinkedList* second = nullptr;
    {
        NxLinkedList* tail = head.get();
        for (Int i = 1; i < length; ++i) {
            tail->next = make<NxLinkedList>();
            tail = tail->next.get();
            if (i == 1) second = tail;
        }
    }
    head->destroy();
    EXPECT_EQ(NxLinkedList::_NUM_CACHED_NX_LIST, length);
    EXPECT_FALSE(head->exists);
    EXPECT_EQ(head->object, nullptr);
    head->destroy(); // a second destroy does nothing
    EXPECT_EQ(NxLinkedList::_NUM_CACHED_NX_LIST, length);

    // The head is recycled first, then the node that followed it.
    EXPECT_EQ(NxLinkedList::recycle(), head);
    EXPECT_EQ(NxLinkedList::recycle().get(), second);
    EXPECT_TRUE(head->exists);
    EXPECT_EQ(head->next, nullptr);

    // A chain that loops back ends where it started.
    auto a = make<NxLinkedList>(), b = make<NxLinkedList>();
    a->next = b;
    b->next = a;
    a->destroy();
    EXPECT_FALSE(b->exists);

    // Dropping the free list frees its nodes one at a time.
    NxLinkedList::_cachedListsHead = nullptr;
    NxLinkedList::_NUM_CACHED_NX_LIST = 0;
    head = nullptr;
}
