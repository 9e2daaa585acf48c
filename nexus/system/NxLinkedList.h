#pragma once
// A singly linked list node holding one object, recycled through a free list of destroyed
// nodes. Destroying a node destroys the rest of its chain; chains of any length.

#include "nexus/NxObject.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Reflect.h"

class NxLinkedList : public rt::Object, public INxDestroyable {
    RT_CLASS(NxLinkedList)

    static Int _NUM_CACHED_NX_LIST;
    static Ref<NxLinkedList> _cachedListsHead;

    Ref<NxObject> object;
    Ref<NxLinkedList> next;
    Bool exists = true;

    // The head of the free list made ready for use, else a new node.
    static Ref<NxLinkedList> recycle();

    // A second destroy does nothing.
    void destroy() override;
    ~NxLinkedList() override;
};
