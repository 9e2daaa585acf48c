#pragma once

#include "nexus/input/NxInputState.h"
#include "runtime/Reflect.h"

class NxGamepad;

// What the button lists share: the state they test and their gamepad (the owner, which
// outlives them).
class NxBaseGamepadList : public rt::Object {
    RT_CLASS(NxBaseGamepadList)

    NxInputState status = NxInputState::RELEASED;
    NxGamepad* gamepad = nullptr;

    void construct(NxInputState state, NxGamepad* owner);

    // Some existing button of the gamepad has the status; false while it has none.
    Bool get_ANY() const;
};
