/*
 * Checks how quadtree nodes and the linked-list nodes they hold are pooled, sized and filled.
 * Destroyed nodes of both types go onto static free lists with static counters, so the tests
 * compare counts with a value read just before instead of assuming an empty pool. A root derives
 * the static minimum size from the static divisions, and its children use that minimum and copy
 * the root's object lists. Tests that change divisions hold a guard which restores both statics.
 * The last test looks classes up by name through reflection.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nexus/system/NxLinkedList.h"
#include "nexus/system/NxQuadTree.h"
#include "runtime/Reflect.h"

namespace {

// Walks the chain from head to tail and collects plain pointers, which stay valid only while
// something else holds the objects. An empty chain gives an empty vector, and a node without an
// object gives a null entry.
std::vector<NxObject*> objectsOf(Ref<NxLinkedList> head) {
    std::vector<NxObject*> out;
    for (; head; head = head->next)
        out.push_back(head->object.get());
    return out;
}

// Saves both statics when declared and restores them on leaving the test, even when a failed
// ASSERT returns early. It has to be declared before divisions is changed.
struct DivisionsGuard {
    Int saved = NxQuadTree::divisions;
    Int savedMin = NxQuadTree::_min;
    ~DivisionsGuard() {
        NxQuadTree::divisions = saved;
        NxQuadTree::_min = savedMin;
    }
};

} // namespace

TEST(NxLinkedListTest, DestroyTwiceJoinsTheFreeListOnce) {
    auto node = NxLinkedList::recycle();
    const Int before = NxLinkedList::_NUM_CACHED_NX_LIST;
    node->destroy();
    node->destroy();
    EXPECT_EQ(NxLinkedList::_NUM_CACHED_NX_LIST, before + 1);
    EXPECT_EQ(NxLinkedList::_cachedListsHead, node);
    // Joining twice would link the node to itself, and the free list would then hand out the same
    // node without end.
    EXPECT_NE(node->next, node);
    EXPECT_EQ(NxLinkedList::recycle(), node);
}

TEST(NxLinkedListTest, AChainGoesBackHeadFirstAndRecycleTakesTheHead) {
    auto a = NxLinkedList::recycle(), b = NxLinkedList::recycle(), c = NxLinkedList::recycle();
    a->object = make<NxObject>();
    a->next = b;
    b->next = c;
    const Int before = NxLinkedList::_NUM_CACHED_NX_LIST;
    a->destroy();
    EXPECT_EQ(NxLinkedList::_NUM_CACHED_NX_LIST, before + 3);
    // The chain keeps its links inside the free list, a then b then c, so a is the first to be
    // handed out again. The object is let go at once, so a pooled node does not keep it alive.
    EXPECT_EQ(NxLinkedList::_cachedListsHead, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(a->object, nullptr);
    auto again = NxLinkedList::recycle();
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->exists);
    // A recycled node must come back unlinked, or its user would inherit b and c, which are still
    // in the pool.
    EXPECT_EQ(again->next, nullptr);
    EXPECT_EQ(NxLinkedList::_NUM_CACHED_NX_LIST, before + 2);
}

TEST(NxQuadTreeTest, RootLimitsAndChildListsInOrder) {
    DivisionsGuard guard;
    NxQuadTree::divisions = 4;
    auto root = make<NxQuadTree>(0, 0, 100, 60);
    // (100 + 60) / (2 * 4) = 20. The root may be divided because its sides are longer than that.
    EXPECT_EQ(NxQuadTree::_min, 20);
    EXPECT_TRUE(root->_canSubdivide);
    EXPECT_EQ(root->_rightEdge, 100);
    EXPECT_EQ(root->_midpointY, 30);

    std::vector<Ref<NxObject>> objects{make<NxObject>(), make<NxObject>(), make<NxObject>()};
    // A new tree's tail already has a node with no object, so the first object fills that node.
    // Only the later ones append a recycled node and move the tail on to it.
    root->_tailA->object = objects[0];
    for (size_t i = 1; i < objects.size(); ++i) {
        root->_tailA->next = NxLinkedList::recycle();
        root->_tailA = root->_tailA->next;
        root->_tailA->object = objects[i];
    }
    root->_tailB->object = objects[2];

    // Were the child to work out its own minimum, it would get (10 + 10) / (2 * 1) = 10. It must
    // stay at 20, and a 10 x 10 child is then too small to divide.
    NxQuadTree::divisions = 1; // a child keeps the root's minimum
    auto child = make<NxQuadTree>(0, 0, 10, 10, root);
    EXPECT_EQ(NxQuadTree::_min, 20);
    EXPECT_FALSE(child->_canSubdivide);
    EXPECT_EQ(objectsOf(child->_headA),
              (std::vector<NxObject*>{objects[0].get(), objects[1].get(), objects[2].get()}));
    EXPECT_EQ(objectsOf(child->_headB), (std::vector<NxObject*>{objects[2].get()}));
    EXPECT_NE(child->_headA, root->_headA); // copied, not shared

    // The child goes first, so that the root is the last to join the free list and ends up at its
    // head.
    child->destroy();
    root->destroy();
    EXPECT_FALSE(root->exists);
    EXPECT_EQ(NxQuadTree::_cachedTreesHead, root);
}

TEST(NxQuadTreeTest, RootWithoutDivisionsKeepsItsMinimum) {
    DivisionsGuard guard;
    NxQuadTree::divisions = 4;
    auto first = make<NxQuadTree>(0, 0, 100, 60);
    ASSERT_EQ(NxQuadTree::_min, 20);
    // Zero would mean dividing by zero and -3 would give a negative minimum. In both cases the 20
    // from the first root stays, and a 40 x 40 root can still be divided.
    for (Int divisions : {0, -3}) {
        NxQuadTree::divisions = divisions;
        auto root = make<NxQuadTree>(0, 0, 40, 40);
        EXPECT_EQ(NxQuadTree::_min, 20) << divisions;
        EXPECT_TRUE(root->_canSubdivide) << divisions;
        root->destroy();
    }
    first->destroy();
}

TEST(NxQuadTreeTest, DestroyTwiceJoinsTheFreeListOnce) {
    DivisionsGuard guard;
    NxQuadTree::divisions = 2;
    auto node = make<NxQuadTree>(0, 0, 8, 8);
    const Int before = NxQuadTree::_NUM_CACHED_QUAD_TREES;
    node->destroy();
    node->destroy();
    EXPECT_EQ(NxQuadTree::_NUM_CACHED_QUAD_TREES, before + 1);
    // A node pointing at itself would make the free list endless.
    EXPECT_NE(node->next, node);
}

TEST(NxQuadTreeTest, BothClassesAreMadeByName) {
    for (const char* name :
         {"nexus.system.NxQuadTree", "nexus.system.NxLinkedList", "nexus.tile.NxBaseTilemap",
          "nexus.tile.NxTileblock", "nexus.util.NxPath", "nexus.group.NxSpriteGroup", "nexus.text.NxText"}) {
        const rt::ClassInfo* info = rt::Reflect::findClass(name);
        // An unknown name gives null, so the test stops here before info is used.
        ASSERT_NE(info, nullptr) << name;
        EXPECT_TRUE(info->canCreate()) << name;
    }
}
