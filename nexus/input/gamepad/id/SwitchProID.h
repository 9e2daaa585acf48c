#pragma once
// Raw ids of Switch Pro controllers: as PS4, and 21 EXTRA_0.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class SwitchProID : public rt::Object {
    RT_CLASS(SwitchProID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
