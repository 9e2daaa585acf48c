#pragma once
// PS4 controllers. The trigger axes (raw 4 and 5) read as no input.

#include "nexus/input/gamepad/mappings/XInputMapping.h"

class PS4Mapping : public NxGamepadMapping {
    RT_CLASS(PS4Mapping)

    // XInput's layout with the guide button; the MFi and Switch Pro tables extend it.
    static constexpr auto ROWS =
        joinRows(XInputMapping::ROWS, std::array<Row, 1>{{{NxGamepadInputID::GUIDE, 11}}});

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
};
