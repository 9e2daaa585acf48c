#pragma once
// XInput controllers, and pads of unknown model. The guide button has no control: raw id -1
// reads as GUIDE, while GUIDE gives raw id -1.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class XInputMapping : public NxGamepadMapping {
    RT_CLASS(XInputMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
