#pragma once
// A key list with a read-only property per named key (get_ENTER, get_A, ...; reachable by
// name as "ENTER", "A", ...): whether that key is in the list's state.

#include "nexus/input/keyboard/NxBaseKeyList.h"
#include "nexus/input/keyboard/NxKey.h"

class NxKeyList : public NxBaseKeyList {
    RT_CLASS(NxKeyList)

#define NX_KEY_GETTER(name, code)                                                                            \
    Bool get_##name() const {                                                                                \
        return check(code);                                                                                  \
    }
    NX_KEYS(NX_KEY_GETTER)
#undef NX_KEY_GETTER
};
