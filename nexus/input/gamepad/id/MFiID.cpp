/*
 * Builds the two sticks of this layout as shared static objects; direction ids 21 to 28 follow
 * straight after the d-pad, which ends at 20.
 */
#include "nexus/input/gamepad/id/MFiID.h"

Ref<NxGamepadAnalogStick> MFiID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(21, 22, 23, 24));
Ref<NxGamepadAnalogStick> MFiID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(25, 26, 27, 28));

RT_REFLECT(MFiID, "nexus.input.gamepad.id.MFiID", rt::Object) {
    r.staticField("LEFT_ANALOG_STICK", &MFiID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &MFiID::RIGHT_ANALOG_STICK);
}
