/*
 * Builds a motionless, immovable sprite of the given size, inactive from the start, and releases
 * its tileSprite before the sprite itself is torn down.
 */
#include "nexus/tile/NxTileblock.h"

#include "nexus/util/NxDestroyUtil.h"

void NxTileblock::construct(Int x, Int y, Int width, Int height) {
    NxSprite::construct(x, y);
    makeGraphic(width, height, 0, true);
    set_active(false);
    set_immovable(true);
    set_moves(false);
}

void NxTileblock::destroy() {
    tileSprite = NxDestroyUtil::destroy(tileSprite);
    NxSprite::destroy();
}

RT_REFLECT(NxTileblock, "nexus.tile.NxTileblock", NxSprite) {
    r.field("tileSprite", &NxTileblock::tileSprite);
    r.factory();
}
