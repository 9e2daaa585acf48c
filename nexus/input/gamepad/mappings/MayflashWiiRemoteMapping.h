#pragma once
// Wii remotes on the Mayflash adapter. The tables follow the attachment, as on the remote; the
// pointer axes (raw 2 and 3) are reported with the nunchuck only and read as no input.

#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

class MayflashWiiRemoteMapping : public NxGamepadMapping {
    RT_CLASS(MayflashWiiRemoteMapping)

    void initValues() override;
    Int getID(Int rawID) const override;
    Int getRawID(Int id) const override;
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
