#pragma once
// Raw ids of OUYA controllers: as XInput without back and start, and 16777234 guide.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class OUYAID : public rt::Object {
    RT_CLASS(OUYAID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
