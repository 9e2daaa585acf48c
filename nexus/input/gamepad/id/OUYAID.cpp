/*
 * Builds the two sticks of this layout as shared static objects, on axes 0 to 3, with 23 to 26 as
 * the left stick's direction ids and 27 to 30 as the right's.
 */
#include "nexus/input/gamepad/id/OUYAID.h"

Ref<NxGamepadAnalogStick> OUYAID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(23, 24, 25, 26));
Ref<NxGamepadAnalogStick> OUYAID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(27, 28, 29, 30));

RT_REFLECT(OUYAID, "nexus.input.gamepad.id.OUYAID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &OUYAID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &OUYAID::RIGHT_ANALOG_STICK);
}
