#include "nexus/input/keyboard/NxBaseKeyList.h"

#include "nexus/input/keyboard/NxKeyManager.h"

void NxBaseKeyList::construct(NxInputState listStatus, NxKeyManager* manager) {
    status = listStatus;
    keyManager = manager;
}

Bool NxBaseKeyList::get_ANY() const {
    return keyManager && keyManager->anyKeyHas(status);
}

Bool NxBaseKeyList::check(Int keyCode) const {
    return keyManager && keyManager->checkStatus(keyCode, status);
}

RT_REFLECT(NxBaseKeyList, "nexus.input.keyboard.NxBaseKeyList", rt::Object) {
    r.field("status", &NxBaseKeyList::status);
    r.computed("ANY", &NxBaseKeyList::get_ANY, nullptr);
    r.computed("NONE", &NxBaseKeyList::get_NONE, nullptr);
}
