#pragma once
// The three schoolgirls in the background of the school stage: two half-dances that take turns on every call
// of dance, so a beat handler makes them sway left and right. No stage builds it yet; it is made by name.

#include "nexus/NxSprite.h"

class BackgroundGirls : public NxSprite {
    RT_CLASS(BackgroundGirls)

    Bool danceDir = false; // true after a call that played "danceRight"

    void construct(Float x = 0, Float y = 0);
    void dance();
};
