#pragma once
// Raw ids of MFi controllers: as XInput, and 11 guide.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class MFiID : public rt::Object {
    RT_CLASS(MFiID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
