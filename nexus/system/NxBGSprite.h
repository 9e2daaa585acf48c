#pragma once
// A sprite that covers the whole view of each of its cameras with one colour: its 1 × 1 white
// graphic stretched over the view and tinted by the sprite's colour and alpha. Position,
// scroll, origin, scale and angle play no part.

#include "nexus/NxSprite.h"

class NxBGSprite : public NxSprite {
    RT_CLASS(NxBGSprite)

    void construct();
    void draw() override;
};
