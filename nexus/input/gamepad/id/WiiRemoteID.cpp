/*
 * Builds the remote's d-pad and two sticks as shared static objects, the d-pad from settings that
 * the Mayflash layout uses too. The d-pad and the left stick share axes 0 and 1 and differ in
 * their direction ids, 22 to 25 against 28 to 31.
 */
#include "nexus/input/gamepad/id/WiiRemoteID.h"

rt::Dynamic WiiRemoteID::dpadSettings() {
    // Each call builds its settings afresh from the plain directions and adds a threshold and a
    // mode; the mode is stored as an Int, not as the enum.
    rt::Dynamic settings = NxGamepadAnalogStick::directions(22, 23, 24, 25);
    settings.set("threshold", 0.5);
    settings.set("mode", static_cast<Int>(NxAnalogToDigitalMode::ONLY_DIGITAL));
    return settings;
}

Ref<NxGamepadAnalogStick> WiiRemoteID::REMOTE_DPAD = make<NxGamepadAnalogStick>(0, 1, dpadSettings());
Ref<NxGamepadAnalogStick> WiiRemoteID::LEFT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(0, 1, NxGamepadAnalogStick::directions(28, 29, 30, 31));
Ref<NxGamepadAnalogStick> WiiRemoteID::RIGHT_ANALOG_STICK =
    make<NxGamepadAnalogStick>(2, 3, NxGamepadAnalogStick::directions(32, 33, 34, 35));

RT_REFLECT(WiiRemoteID, "nexus.input.gamepad.id.WiiRemoteID", rt::Object) {
    r.staticField("REMOTE_DPAD", &WiiRemoteID::REMOTE_DPAD);
    r.staticField("LEFT_ANALOG_STICK", &WiiRemoteID::LEFT_ANALOG_STICK);
    r.staticField("RIGHT_ANALOG_STICK", &WiiRemoteID::RIGHT_ANALOG_STICK);
}
