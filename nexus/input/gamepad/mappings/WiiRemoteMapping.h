#pragma once
// Wii remotes. The tables follow the attachment: without one the remote's d-pad is a
// digital-only stick; the nunchuck brings the left stick, the classic controller both. The
// tilt axes (raw 2 and 3) read as no input.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class WiiRemoteMapping : public NxGamepadMapping {
    RT_CLASS(WiiRemoteMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
    Bool isAxisFlipped(Int axisID) const override;
    // Sets the sticks of the attachment, then stores it.
    NxGamepadAttachment set_attachment(NxGamepadAttachment value) override;

    // The tables of each attachment: none, the nunchuck, the classic controller.
    Int getIDDefault(Int rawID) const;
    Int getIDNunchuk(Int rawID) const;
    Int getIDClassicController(Int rawID) const;
    Int getRawDefault(Int id) const;
    Int getRawNunchuk(Int id) const;
    Int getRawClassicController(Int id) const;
};
