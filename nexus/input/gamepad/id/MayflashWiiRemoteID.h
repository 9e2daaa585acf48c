#pragma once
// Raw ids of Wii remotes on the Mayflash adapter: the raw ids depend on the attachment
// (MayflashWiiRemoteMapping's tables). The right stick's directions are 30-33, ids no other
// control or stick of the adapter uses, so they read as the right stick's own.

#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

class MayflashWiiRemoteID : public rt::Object {
    RT_CLASS(MayflashWiiRemoteID)

    static Ref<NxGamepadAnalogStick> REMOTE_DPAD;
    static Ref<NxGamepadAnalogStick> LEFT_ANALOG_STICK;
    static Ref<NxGamepadAnalogStick> RIGHT_ANALOG_STICK;
};
