#pragma once
// A query object for one input state, hung on a key manager: whether any key, or no key,
// is in that state.

#include "nexus/input/NxInputState.h"
#include "runtime/Reflect.h"

class NxKeyManager;

class NxBaseKeyList : public rt::Object {
    RT_CLASS(NxBaseKeyList)

    NxInputState status = NxInputState::RELEASED;
    WeakRef<NxKeyManager> keyManager; // the manager that owns the list; a list kept past it answers false

    void construct(NxInputState status, NxKeyManager* keyManager);

    Bool get_ANY() const;
    Bool get_NONE() const { return !get_ANY(); }

protected:
    // The manager's answer for one code in this list's state.
    Bool check(Int keyCode) const;
};
