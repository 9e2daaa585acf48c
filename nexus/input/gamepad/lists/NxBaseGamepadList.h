#pragma once

#include "nexus/input/NxInputState.h"
#include "runtime/Reflect.h"

class NxGamepad;

// What the button lists share: the state they test and their gamepad (the owner; a list kept
// after the gamepad is gone answers false).
class NxBaseGamepadList : public rt::Object {
    RT_CLASS(NxBaseGamepadList)

    NxInputState status = NxInputState::RELEASED;
    WeakRef<NxGamepad> gamepad;

    void construct(NxInputState state, NxGamepad* owner);

    // Some existing button of the gamepad has the status; false while it has none.
    Bool get_ANY() const;
};
