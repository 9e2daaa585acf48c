#pragma once
// Raw ids of The left Joy-Con: 4 left trigger, 6-9 A B X Y, 10 EXTRA_0, 12 start, 13 stick click,
// 15 and 16 the shoulders; its one stick is its left stick.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class SwitchJoyconLeftID : public rt::Object {
    RT_CLASS(SwitchJoyconLeftID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
};
