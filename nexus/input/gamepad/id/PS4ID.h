#pragma once
// Raw ids of PS4 controllers: as XInput, and 11 guide.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class PS4ID : public rt::Object {
    RT_CLASS(PS4ID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
