/*
 * Builds the one stick of this layout as a shared static object, with the same axes and direction
 * ids as the left Joy-Con's.
 */
#include "nexus/input/gamepad/id/SwitchJoyconRightID.h"

Ref<NxGamepadAnalogStick> SwitchJoyconRightID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(22, 23, 24, 25));

RT_REFLECT(SwitchJoyconRightID, "nexus.input.gamepad.id.SwitchJoyconRightID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &SwitchJoyconRightID::LEFT_ANALOG_STICK);
}
