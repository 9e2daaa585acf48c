#pragma once
// A sprite that repeats one image as a grid of tiles along x, y or both, so that the image
// seems endless while the sprite or the camera moves. The tile layout is built once, when the
// image, the scale or the game size changes; each draw only works out, per camera, where the
// first tile starts so that the pattern wraps, and appends one quad per tile to that camera's
// batch. The backdrop shows no graphic of its own: its size is the size of the tiled area.

#include <vector>

#include "nexus/NxSprite.h"
#include "nexus/math/NxCallbackPoint.h"

class NxBackdrop : public NxSprite {
    RT_CLASS(NxBackdrop)

    Ref<display::Point> _ppoint;
    Int _scrollW = 0; // one tile cell: image plus spacing, 0 until an image is loaded
    Int _scrollH = 0;
    Bool _repeatX = false;
    Bool _repeatY = false;
    Int _spaceX = 0;
    Int _spaceY = 0;
    Ref<NxFrame> _tileFrame; // holds one use count of its parent graphic while set
    // That parent, held too: a frame points at its graphic without holding it, and the cache
    // takes a graphic held by nothing else for unused, whatever its count.
    Ref<NxGraphic> _tileGraphic;
    std::vector<Float> _tileInfo; // x, y of each tile relative to the backdrop, row by row
    Int _numTiles = 0;
    // Widens each quad by about one screen pixel so that neighbouring tiles leave no seam.
    Bool useScaleHack = true;
    Ref<NxCallbackPoint> _scalePoint; // what `scale` points at: every change rebuilds the layout

    // graphic: anything the graphics cache's add accepts; null loads nothing.
    void construct(const rt::Dynamic& graphic = {}, Float scrollX = 1, Float scrollY = 1, Bool repeatX = true,
                   Bool repeatY = true, Int spaceX = 0, Int spaceY = 0);

    // ---- overrides, in slot order ----
    void destroy() override;
    void draw() override;
    // Only the graphic is used. A graphic that cannot be supplied leaves the backdrop as it was.
    NxSprite* loadGraphic(const rt::Dynamic& graphic, Bool animated = false, Int width = 0, Int height = 0,
                          Bool unique = false, std::optional<std::string> key = std::nullopt) override;

    // ---- plain operations ----
    Ref<NxFrame> setTileFrame(const Ref<NxFrame>& frame);
    void scaleCallback(NxPoint* point);
    void onGameResize(Int width, Int height);
    // A step of zero pixels (an empty cell or a zero scale) lays out no tiles.
    void regenGraphic();
};
