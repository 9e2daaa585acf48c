#pragma once
// Raw ids of Wii remotes: the raw ids depend on the attachment (WiiRemoteMapping's tables). Without
// one the remote's d-pad is REMOTE_DPAD, whose directions are the d-pad's raw ids.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class WiiRemoteID : public rt::Object {
    RT_CLASS(WiiRemoteID)

    static Ref<NxGamepadAnalogStick> REMOTE_DPAD;
    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;

    // The settings of a remote's d-pad without attachment (digital only); the Mayflash
    // adapter's d-pad has the same.
    static rt::Dynamic dpadSettings();
};
