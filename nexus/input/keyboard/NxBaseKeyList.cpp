/*
 * Answers key queries by passing the list's state to its manager, whose weak reference is locked
 * for each query.
 */
#include "nexus/input/keyboard/NxBaseKeyList.h"

#include "nexus/input/keyboard/NxKeyManager.h"

void NxBaseKeyList::construct(NxInputState listStatus, NxKeyManager* manager) {
    status = listStatus;
    // With a null manager the reference stays empty: ANY and check then give false, and NONE, the
    // negation of ANY, gives true.
    if (manager) keyManager = manager->selfAs<NxKeyManager>();
}

Bool NxBaseKeyList::get_ANY() const {
    const Ref<NxKeyManager> manager = keyManager.lock();
    return manager && manager->anyKeyHas(status);
}

Bool NxBaseKeyList::check(Int keyCode) const {
    const Ref<NxKeyManager> manager = keyManager.lock();
    return manager && manager->checkStatus(keyCode, status);
}

RT_REFLECT(NxBaseKeyList, "nexus.input.keyboard.NxBaseKeyList", rt::Object) {
    r.field("status", &NxBaseKeyList::status);
    r.computed("ANY", &NxBaseKeyList::get_ANY, nullptr);
    r.computed("NONE", &NxBaseKeyList::get_NONE, nullptr);
}
