/*
 * Builds the one stick of this layout as a shared static object, on axes 0 and 1 with direction
 * ids 22 to 25.
 */
#include "nexus/input/gamepad/id/SwitchJoyconLeftID.h"

Ref<NxGamepadAnalogStick> SwitchJoyconLeftID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(22, 23, 24, 25));

RT_REFLECT(SwitchJoyconLeftID, "nexus.input.gamepad.id.SwitchJoyconLeftID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &SwitchJoyconLeftID::LEFT_ANALOG_STICK);
}
