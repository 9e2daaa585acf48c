/*
 * Builds the two sticks of this layout as shared static objects, with the same axes and direction
 * ids, 21 to 28, as the XInput sticks.
 */
#include "nexus/input/gamepad/id/PSVitaID.h"

Ref<NxGamepadAnalogStick> PSVitaID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(21, 22, 23, 24));
Ref<NxGamepadAnalogStick> PSVitaID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(25, 26, 27, 28));

RT_REFLECT(PSVitaID, "nexus.input.gamepad.id.PSVitaID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &PSVitaID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &PSVitaID::RIGHT_ANALOG_STICK);
}
