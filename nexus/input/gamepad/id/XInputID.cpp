/*
 * Builds the two sticks of this layout as shared static objects; axes 4 and 5 are the triggers, so
 * the sticks take 0 to 3, and direction ids 21 to 28 follow the d-pad.
 */
#include "nexus/input/gamepad/id/XInputID.h"

Ref<NxGamepadAnalogStick> XInputID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(21, 22, 23, 24));
Ref<NxGamepadAnalogStick> XInputID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(25, 26, 27, 28));

RT_REFLECT(XInputID, "nexus.input.gamepad.id.XInputID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &XInputID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &XInputID::RIGHT_ANALOG_STICK);
}
