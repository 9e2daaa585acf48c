#pragma once
// Raw ids of XInput controllers, and the platform's one controller layout: 0-5 the axes (left x, left y,
// right x, right y, left trigger, right trigger), 6 A, 7 B, 8 X, 9 Y, 10 back, 11 the guide
// control (not mapped: the guide button has raw id -1), 12 start, 13 and 14 the stick clicks,
// 15 and 16 the shoulders, 17-20 the d-pad (up, down, left, right).

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class XInputID : public rt::Object {
    RT_CLASS(XInputID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
