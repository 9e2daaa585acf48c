/*
 * Prepares nodes of the tree and takes them apart again, drawing list nodes from one free list and
 * pushing tree nodes onto another. A root works out the minimum size and stores it in a static, so
 * the nodes below it are measured against the same figure. The callbacks and the free list are
 * static as well, shared by all trees.
 */
#include "nexus/system/NxQuadTree.h"

#include <cmath>

#include "nexus/util/NxDestroyUtil.h"

Int NxQuadTree::divisions = 0;
Int NxQuadTree::_min = 0;
Ref<NxObject> NxQuadTree::_object;
NxQuadTree::PairCallback NxQuadTree::_processingCallback;
NxQuadTree::PairCallback NxQuadTree::_notifyCallback;
Int NxQuadTree::_NUM_CACHED_QUAD_TREES = 0;
Ref<NxQuadTree> NxQuadTree::_cachedTreesHead;

void NxQuadTree::construct(Float x, Float y, Float width, Float height, const Ref<NxQuadTree>& parent) {
    NxRect::construct(x, y, width, height);
    reset(x, y, width, height, parent);
}

// Appends the objects in order and moves the caller's tail along. An empty list is one node
// without an object, and the first object fills that node: copying three objects into an empty
// list recycles two nodes.
void NxQuadTree::copyList(const Ref<NxLinkedList>& from, Ref<NxLinkedList>& tail) {
    for (Ref<NxLinkedList> node = from; node; node = node->next) {
        if (tail->object) {
            Ref<NxLinkedList> added = NxLinkedList::recycle();
            tail->next = added;
            tail = added;
        }
        tail->object = node->object;
    }
}

void NxQuadTree::reset(Float x, Float y, Float width, Float height, const Ref<NxQuadTree>& parent) {
    this->x = x;
    this->y = y;
    this->width = width;
    this->height = height;
    exists = true;
    _headA = _tailA = NxLinkedList::recycle();
    _headB = _tailB = NxLinkedList::recycle();
    if (parent) {
        if (parent->_headA && parent->_headA->object) copyList(parent->_headA, _tailA);
        if (parent->_headB && parent->_headB->object) copyList(parent->_headB, _tailB);
    } else if (divisions > 0) {
        // Without subdivisions there is no minimum to divide out: it stays as it was.
        _min = rt::floatToInt(std::floor((width + height) / (2.0 * divisions)));
    }
    _canSubdivide = width > _min || height > _min;
    _northWestTree = _northEastTree = _southEastTree = _southWestTree = nullptr;
    _leftEdge = x;
    _rightEdge = x + width;
    _halfWidth = width * 0.5;
    _midpointX = x + _halfWidth;
    _topEdge = y;
    _bottomEdge = y + height;
    _halfHeight = height * 0.5;
    _midpointY = y + _halfHeight;
}

void NxQuadTree::destroy() {
    // A node already on the free list would be pushed a second time and link to itself.
    if (!exists) return;
    _headA = NxDestroyUtil::destroy(_headA);
    _headB = NxDestroyUtil::destroy(_headB);
    // The tail belongs to the chain that the head has just destroyed, so this second destroy of
    // the node does nothing.
    _tailA = NxDestroyUtil::destroy(_tailA);
    _tailB = NxDestroyUtil::destroy(_tailB);
    _northWestTree = NxDestroyUtil::destroy(_northWestTree);
    _northEastTree = NxDestroyUtil::destroy(_northEastTree);
    _southWestTree = NxDestroyUtil::destroy(_southWestTree);
    _southEastTree = NxDestroyUtil::destroy(_southEastTree);
    _object = nullptr;
    _processingCallback = nullptr;
    _notifyCallback = nullptr;
    exists = false;
    // Read only after the children are destroyed, since each of them puts itself at the head of
    // this same list.
    next = _cachedTreesHead;
    ++_NUM_CACHED_QUAD_TREES;
    _cachedTreesHead = selfAs<NxQuadTree>();
}

RT_REFLECT(NxQuadTree, "nexus.system.NxQuadTree", NxRect) {
    r.staticField("divisions", &NxQuadTree::divisions);
    r.field("exists", &NxQuadTree::exists);
    r.field("_canSubdivide", &NxQuadTree::_canSubdivide);
    r.method("destroy", &NxQuadTree::destroy);
    r.factory();
}
