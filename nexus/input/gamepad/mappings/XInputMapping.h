#pragma once
// XInput controllers, and pads of unknown model. The guide button has no control: raw id -1
// reads as GUIDE, while GUIDE gives raw id -1.

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class XInputMapping : public NxGamepadMapping {
    RT_CLASS(XInputMapping)

    // The layout the PS4, MFi and Switch Pro tables extend.
    static constexpr std::array<Row, 16> ROWS = {{
        {NxGamepadInputID::A, 6},
        {NxGamepadInputID::B, 7},
        {NxGamepadInputID::X, 8},
        {NxGamepadInputID::Y, 9},
        {NxGamepadInputID::BACK, 10},
        {NxGamepadInputID::START, 12},
        {NxGamepadInputID::LEFT_STICK_CLICK, 13},
        {NxGamepadInputID::RIGHT_STICK_CLICK, 14},
        {NxGamepadInputID::LEFT_SHOULDER, 15},
        {NxGamepadInputID::RIGHT_SHOULDER, 16},
        {NxGamepadInputID::DPAD_UP, 17},
        {NxGamepadInputID::DPAD_DOWN, 18},
        {NxGamepadInputID::DPAD_LEFT, 19},
        {NxGamepadInputID::DPAD_RIGHT, 20},
        {NxGamepadInputID::LEFT_TRIGGER, 4},
        {NxGamepadInputID::RIGHT_TRIGGER, 5},
    }};

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
