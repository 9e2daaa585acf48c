/*
 * Builds the adapter's d-pad and two sticks as shared static objects. The d-pad and the left stick
 * read the same axes, 0 and 1, but report directions under separate ids.
 */
#include "nexus/input/gamepad/id/MayflashWiiRemoteID.h"

#include "nexus/input/gamepad/id/WiiRemoteID.h"

// Calls a function instead of reading WiiRemoteID's static stick, since the initialisation order
// of statics across source files is not fixed.
Ref<NxGamepadAnalogStick> MayflashWiiRemoteID::REMOTE_DPAD =
    make<NxGamepadAnalogStick>(0, 1, WiiRemoteID::dpadSettings());
Ref<NxGamepadAnalogStick> MayflashWiiRemoteID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(26, 27, 28, 29));
Ref<NxGamepadAnalogStick> MayflashWiiRemoteID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(30, 31, 32, 33));

RT_REFLECT(MayflashWiiRemoteID, "nexus.input.gamepad.id.MayflashWiiRemoteID", rt::Object) {
    r.staticField("REMOTE_DPAD", &MayflashWiiRemoteID::REMOTE_DPAD);
    r.staticField("LEFT_ANALOG_STICK", &MayflashWiiRemoteID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &MayflashWiiRemoteID::RIGHT_ANALOG_STICK);
}
