/*
 * Expands the key list once more, giving each getter its reflected property.
 */
#include "nexus/input/keyboard/NxKeyList.h"

RT_REFLECT(NxKeyList, "nexus.input.keyboard.NxKeyList", NxBaseKeyList) {
#define NX_KEY_PROPERTY(name, code) r.computed(#name, &NxKeyList::get_##name, nullptr);
    NX_KEYS(NX_KEY_PROPERTY)
#undef NX_KEY_PROPERTY
}
