#include "nexus/system/NxLinkedList.h"

#include <vector>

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

// Iterative: a long chain would overflow the stack one call per node. The nodes go onto the
// free list last first, so the head ends up on top, as if each had destroyed the rest first.
void NxLinkedList::destroy() {
    if (!exists) return;
    std::vector<Ref<NxLinkedList>> chain;
    for (Ref<NxLinkedList> node = selfAs<NxLinkedList>(); node && node->exists; node = node->next) {
        node->object = nullptr;
        node->exists = false; // a chain that loops back ends here
        chain.push_back(node);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->next = _cachedListsHead;
        ++_NUM_CACHED_NX_LIST;
        _cachedListsHead = *it;
    }
}

NxLinkedList::~NxLinkedList() {
    // Unlinked one node at a time: dropping a long chain would otherwise recurse per node.
    Ref<NxLinkedList> rest = std::move(next);
    while (rest && rest.use_count() == 1)
        rest = std::move(rest->next);
}

RT_REFLECT(NxLinkedList, "nexus.system.NxLinkedList", rt::Object) {
    r.field("object", &NxLinkedList::object);
    r.field("next", &NxLinkedList::next);
    r.field("exists", &NxLinkedList::exists);
    r.method("destroy", &NxLinkedList::destroy);
    r.factory();
}
