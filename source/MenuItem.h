#pragma once
// The title image of one story week. It glides towards the slot the story menu gives it
// (y = 480 + 120 × targetY) and, once its week is chosen, flashes between cyan and white.

#include "nexus/group/NxTypedSpriteGroup.h"

class MenuItem : public NxSpriteGroup {
    RT_CLASS(MenuItem)

    Float targetY = 0;
    Ref<NxSprite> week;  // the group's only member
    Int flashingInt = 0; // updates counted since flashing began
    Bool isFlashing = false;
    // One flash period in updates: the update rate when the item was built, over 10. At
    // least 1, since the flash test divides by it.
    Int fakeFramerate = 1;

    void construct(Float x, Float y, Int weekNum = 0);
    void update(Float elapsed) override;
    void startFlashing();

    // The flash period for a frame time: 1 / elapsed / 10 rounded half up, at least 1.
    static Int flashPeriod(Float elapsed);
    // The share of the remaining distance one update covers under the setting "fpsCap": a cap
    // of 0 or less (or none) counts as 60, and the share never passes the target.
    static Float glideShare(const rt::Dynamic& fpsCap);
};
