#pragma once
// The "tiles" effect: a grid of animated tiles over the record's region, each waiting a
// delay that grows along the record's direction, so the covering or uncovering sweeps
// across. It finishes once every tile shows the end status.

#include <vector>

#include "nexus/addons/transition/NxTransitionSprite.h"
#include "nexus/addons/transition/TransitionEffect.h"

class TransitionTiles : public TransitionEffect {
    RT_CLASS(TransitionTiles)

    static constexpr Int DEFAULT_FRAME_RATE = 40;
    static constexpr Int DEFAULT_TILE_SIZE = 32;

    Ref<NxSpriteGroup> _grpSprites; // the tiles, in creation order; the effect's only member
    // The same tiles, typed, for the per-step checks; owned by _grpSprites.
    std::vector<NxTransitionSprite*> _tiles;

    // A record without tile data is given {none, 32, 32}. Tile data without a width or height
    // above 0 builds no tiles.
    void construct(Ref<TransitionData> data);

    void destroy() override;
    void update(Float elapsed) override;
    void start(Int status) override;
    void setStatus(Int status) override;

private:
    void makeTiles();
};
