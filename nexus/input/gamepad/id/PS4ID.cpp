/*
 * Builds the two sticks of this layout as shared static objects; direction ids run from 22 to 29,
 * clear of the d-pad's 17 to 20.
 */
#include "nexus/input/gamepad/id/PS4ID.h"

Ref<NxGamepadAnalogStick> PS4ID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(22, 23, 24, 25));
Ref<NxGamepadAnalogStick> PS4ID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(26, 27, 28, 29));

RT_REFLECT(PS4ID, "nexus.input.gamepad.id.PS4ID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &PS4ID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &PS4ID::RIGHT_ANALOG_STICK);
}
