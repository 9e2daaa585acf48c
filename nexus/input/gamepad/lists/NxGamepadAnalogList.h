#pragma once

#include "nexus/input/gamepad/lists/NxGamepadAnalogStateList.h"
#include "nexus/input/gamepad/lists/NxGamepadAnalogValueList.h"

// A gamepad's stick queries: axis values, and whether a stick just moved or just came back.
class NxGamepadAnalogList : public rt::Object {
    RT_CLASS(NxGamepadAnalogList)

    Ref<NxGamepadAnalogValueList> value;
    Ref<NxGamepadAnalogStateList> justMoved;    // JUST_PRESSED
    Ref<NxGamepadAnalogStateList> justReleased; // JUST_RELEASED

    void construct(NxGamepad* owner);
};
