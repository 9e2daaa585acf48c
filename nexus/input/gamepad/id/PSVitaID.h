#pragma once
// Raw ids of PS Vita: as XInput without triggers, stick clicks and guide.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class PSVitaID : public rt::Object {
    RT_CLASS(PSVitaID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
