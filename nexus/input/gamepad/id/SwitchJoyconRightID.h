#pragma once
// Raw ids of The right Joy-Con: 5 right trigger, 6-9 A B X Y, 10 EXTRA_0, 11 guide, 12 start,
// 13 stick click, 15 and 16 the shoulders; its one stick is its left stick.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class SwitchJoyconRightID : public rt::Object {
    RT_CLASS(SwitchJoyconRightID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
};
