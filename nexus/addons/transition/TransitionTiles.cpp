/*
 * Covers or uncovers a region with a grid of tile sprites that start one after another. construct
 * builds the grid from the record, start and setStatus pass the status on to each tile, and update
 * watches the tiles until none is still under way. _started is the latch between start and the
 * finish.
 */
#include "nexus/addons/transition/TransitionTiles.h"

#include <algorithm>
#include <cmath>

void TransitionTiles::construct(Ref<TransitionData> data) {
    TransitionEffect::construct(std::move(data));
    _grpSprites = make<NxSpriteGroup>(0, 0, 0);
    // The default is written into the record itself, so later transitions with that record find it
    // there.
    if (!_data->tileData)
        _data->tileData = make<TransitionTileData>(nullptr, DEFAULT_TILE_SIZE, DEFAULT_TILE_SIZE);
    makeTiles();
    add(_grpSprites);
}

// Tile (i, j) waits i * delayY + j * delayX. A 1280x720 region with 32 pixel tiles has 40 columns
// and 23 rows, the last row reaching past the edge. With duration 1 and direction (1, 1) each step
// adds 1/40 = 0.025 s, so the last tile starts after 22 * 0.025 + 39 * 0.025 = 1.525 s.
void TransitionTiles::makeTiles() {
    const TransitionTileData& tiles = *_data->tileData;
    const NxRect& region = *_data->region;
    // Sizes of 0 or less would divide by zero or count backwards.
    if (!tiles.width || !tiles.height || *tiles.width <= 0 || *tiles.height <= 0) return;
    const Int tileWidth = *tiles.width, tileHeight = *tiles.height;
    const Int columns = std::max<Int>(0, rt::clampToInt(std::ceil(region.width / tileWidth)));
    const Int rows = std::max<Int>(0, rt::clampToInt(std::ceil(region.height / tileHeight)));
    if (columns == 0 || rows == 0) return;
    const Float maxDelay = _data->duration / std::max(columns, rows);
    const Float delayX = std::abs(_data->direction->x) * maxDelay;
    const Float delayY = std::abs(_data->direction->y) * maxDelay;
    // 64 bits wide, because the sums of clamped values and steps can leave the range of Int.
    std::int64_t stepX = tileWidth, stepY = tileHeight;
    std::int64_t startX = rt::clampToInt(region.x), startY = rt::clampToInt(region.y);
    // A negative component builds from the far side, so the shortest delays fall there: with width
    // 1280 and tiles of 32, x starts at 1248 and goes down by 32.
    if (_data->direction->x < 0) {
        stepX = -stepX;
        startX += rt::clampToInt(region.width + static_cast<Float>(stepX));
    }
    if (_data->direction->y < 0) {
        stepY = -stepY;
        startY += rt::clampToInt(region.height + static_cast<Float>(stepY));
    }
    const Int frameRate = tiles.frameRate.value_or(DEFAULT_FRAME_RATE);
    const rt::Dynamic asset = tiles.asset ? rt::Dynamic(tiles.asset) : rt::Dynamic();
    _tiles.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    Float delay = 0;
    std::int64_t y = startY;
    for (Int i = 0; i < rows; ++i) {
        std::int64_t x = startX;
        for (Int j = 0; j < columns; ++j) {
            auto tile = make<NxTransitionSprite>(static_cast<Float>(x), static_cast<Float>(y), delay, asset,
                                                 tileWidth, tileHeight, frameRate);
            tile->set_color(_data->color);
            tile->scrollFactor->set(0, 0);
            _grpSprites->add(tile);
            _tiles.push_back(tile.get());
            x += stepX;
            delay += delayX;
        }
        y += stepY;
        delay = (i + 1) * delayY;
    }
}

void TransitionTiles::setStatus(Int status) {
    TransitionEffect::setStatus(status);
    for (NxTransitionSprite* tile : _tiles)
        tile->setStatus(status);
}

void TransitionTiles::start(Int status) {
    TransitionEffect::start(status);
    for (NxTransitionSprite* tile : _tiles)
        tile->start(status);
}

void TransitionTiles::update(Float elapsed) {
    TransitionEffect::update(elapsed);
    if (!_started) return;
    // Tiles with NO_STATUS do not hold up the finish, and an empty grid finishes on the first
    // update after start.
    for (NxTransitionSprite* tile : _tiles)
        if (tile->status != NxTransitionSprite::NO_STATUS && tile->status != _endStatus) return;
    // Cleared before the timer is armed, so the second update of the same step cannot arm another.
    _started = false;
    delayThenFinish();
}

void TransitionTiles::destroy() {
    // The raw pointers go first, before the base destroys the group that owns the tiles.
    _tiles.clear();
    TransitionEffect::destroy();
    _grpSprites = nullptr;
}

RT_REFLECT(TransitionTiles, "nexus.addons.transition.TransitionTiles", TransitionEffect) {
    r.field("_grpSprites", &TransitionTiles::_grpSprites);
}
