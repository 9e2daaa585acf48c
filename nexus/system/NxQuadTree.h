#pragma once
// A node of a subdivision tree over a rectangle of the world, holding two lists of objects
// for broad-phase overlap tests. Only set-up and tear-down exist: reset copies a parent's
// lists and computes the subdivision limits, destroy gives lists and children back to their
// free lists.

#include <functional>

#include "nexus/NxObject.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/NxLinkedList.h"

class NxQuadTree : public NxRect {
    RT_CLASS(NxQuadTree)

    using PairCallback = std::function<Bool(Ref<NxObject>, Ref<NxObject>)>;

    static Int divisions;
    static Int _min;
    static Ref<NxObject> _object;
    static PairCallback _processingCallback;
    static PairCallback _notifyCallback;
    static Int _NUM_CACHED_QUAD_TREES;
    static Ref<NxQuadTree> _cachedTreesHead;

    Bool exists = false;
    Bool _canSubdivide = false;
    Ref<NxLinkedList> _headA, _tailA, _headB, _tailB;
    Ref<NxQuadTree> _northWestTree, _northEastTree, _southEastTree, _southWestTree;
    Float _leftEdge = 0, _rightEdge = 0, _topEdge = 0, _bottomEdge = 0;
    Float _halfWidth = 0, _halfHeight = 0;
    Float _midpointX = 0, _midpointY = 0;
    Ref<NxQuadTree> next;

    void construct(Float x = 0, Float y = 0, Float width = 0, Float height = 0,
                   const Ref<NxQuadTree>& parent = nullptr);

    // A root (no parent) takes its minimum node size from divisions, which must be positive;
    // otherwise the minimum is left as it was.
    void reset(Float x, Float y, Float width, Float height, const Ref<NxQuadTree>& parent = nullptr);
    // A second destroy does nothing.
    void destroy() override;

private:
    static void copyList(const Ref<NxLinkedList>& from, Ref<NxLinkedList>& tail);
};
