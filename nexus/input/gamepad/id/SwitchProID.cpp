/*
 * Builds the two sticks of this layout as shared static objects; direction ids start at 22 because
 * 21 is already EXTRA_0, and end at 29.
 */
#include "nexus/input/gamepad/id/SwitchProID.h"

Ref<NxGamepadAnalogStick> SwitchProID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(22, 23, 24, 25));
Ref<NxGamepadAnalogStick> SwitchProID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(26, 27, 28, 29));

RT_REFLECT(SwitchProID, "nexus.input.gamepad.id.SwitchProID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &SwitchProID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &SwitchProID::RIGHT_ANALOG_STICK);
}
