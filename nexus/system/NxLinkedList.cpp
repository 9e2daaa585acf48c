#include "nexus/system/NxLinkedList.h"

Int NxLinkedList::_NUM_CACHED_NX_LIST = 0;
Ref<NxLinkedList> NxLinkedList::_cachedListsHead;

Ref<NxLinkedList> NxLinkedList::recycle() {
    if (!_cachedListsHead) return make<NxLinkedList>();
    Ref<NxLinkedList> node = _cachedListsHead;
    _cachedListsHead = node->next;
    --_NUM_CACHED_NX_LIST;
    node->exists = true;
    node->next = nullptr;
    return node;
}

void NxLinkedList::destroy() {
    if (!exists) return;
    object = nullptr;
    if (next) next->destroy();
    exists = false;
    next = _cachedListsHead;
    ++_NUM_CACHED_NX_LIST;
    _cachedListsHead = selfAs<NxLinkedList>();
}

RT_REFLECT(NxLinkedList, "nexus.system.NxLinkedList", rt::Object) {
    r.field("object", &NxLinkedList::object);
    r.field("next", &NxLinkedList::next);
    r.field("exists", &NxLinkedList::exists);
    r.method("destroy", &NxLinkedList::destroy);
    r.factory();
}
