#pragma once

#include "nexus/input/NxInput.h"

// One control of a gamepad, or one stick direction: the input state machine plus the value
// last read from the device (stick directions keep 0). ID is the raw id.
class NxGamepadButton : public NxInput {
    RT_CLASS(NxGamepadButton)

    Float value = 0;

    void construct(Int id);
};
