/*
 * Builds the two sticks of this layout as shared static objects. Their direction ids, 24 to 31,
 * lie above the d-pad's 16 to 19, so neither reads as the other.
 */
#include "nexus/input/gamepad/id/LogitechID.h"

Ref<NxGamepadAnalogStick> LogitechID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(24, 25, 26, 27));
Ref<NxGamepadAnalogStick> LogitechID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(28, 29, 30, 31));

RT_REFLECT(LogitechID, "nexus.input.gamepad.id.LogitechID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &LogitechID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &LogitechID::RIGHT_ANALOG_STICK);
}
