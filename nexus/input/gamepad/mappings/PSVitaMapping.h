#pragma once
// The PS Vita; both vertical stick axes read inverted.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class PSVitaMapping : public NxGamepadMapping {
    RT_CLASS(PSVitaMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
    Bool isAxisFlipped(Int axisID) const override;
};
