#pragma once
// A sprite that fills a rectangle of the level as one solid, motionless block with a
// transparent graphic of its own.

#include "nexus/NxSprite.h"

class NxTileblock : public NxSprite {
    RT_CLASS(NxTileblock)

    Ref<NxSprite> tileSprite;

    void construct(Int x = 0, Int y = 0, Int width = 0, Int height = 0);
    void destroy() override;
};
