#pragma once
// Raw ids of Logitech controllers: 0 X, 1 A, 2 B, 3 Y (also the stick axes), 4 and 5 the shoulders,
// 6 and 7 the triggers, 8 back, 9 start, 10 and 11 the stick clicks, 16-19 the d-pad, -5 guide.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class LogitechID : public rt::Object {
    RT_CLASS(LogitechID)

    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
