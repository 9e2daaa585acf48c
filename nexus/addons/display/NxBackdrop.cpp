/*
 * Covers an area with copies of one graphic, repeated along either axis and scrolled separately
 * for each camera. loadGraphic keeps the image's frame and the cell size, regenGraphic lays the
 * tile offsets out in _tileInfo, and draw adds the camera's first corner to each offset and queues
 * one quad per tile. The layout depends on the scale and the game size, so a change of either runs
 * regenGraphic again.
 */
#include "nexus/addons/display/NxBackdrop.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/util/NxColorTransformUtil.h"
#include "runtime/Numbers.h"

namespace {

using ResizeListener = NxListener<Int, Int>;

// The blit renderer is never chosen on this platform (the game always has a GL context).
void backdropBlitUnreachable() {
    assert(!"the blit render path is not built");
}

// A step of the layout: a cell side times the scale's magnitude, truncated.
Int layoutStep(Int cell, Float scale) {
    return rt::floatToInt(cell * std::abs(scale));
}

} // namespace

void NxBackdrop::construct(const rt::Dynamic& graphic, Float scrollX, Float scrollY, Bool repeatX,
                           Bool repeatY, Int spaceX, Int spaceY) {
    // The graphic is not handed to the base: loading it runs regenGraphic, which needs the repeat
    // flags, the spacing and _ppoint set below.
    NxSprite::construct(0, 0);
    // The pooled scale of the sprite is replaced by a point that rebuilds the layout.
    scale = NxDestroyUtil::put(scale);
    _scalePoint = make<NxCallbackPoint>([this](NxPoint* p) { scaleCallback(p); });
    // Only borrowed: _scalePoint owns the point, so destroy clears both together and the base
    // destroy never meets a pointer to a freed point.
    scale = _scalePoint.get();
    scale->set(1, 1);
    _repeatX = repeatX;
    _repeatY = repeatY;
    _spaceX = spaceX;
    _spaceY = spaceY;
    _ppoint = make<display::Point>(0, 0);
    scrollFactor->set_x(scrollX);
    scrollFactor->set_y(scrollY);
    if (!graphic.isNull()) loadGraphic(graphic);
    // Held weakly: the game's signal must not keep a backdrop alive.
    NxG::signals->gameResized->add(ResizeListener::bindWeak(selfAs<NxBackdrop>(), &NxBackdrop::onGameResize));
}

void NxBackdrop::destroy() {
    _tileInfo.clear();
    _tileInfo.shrink_to_fit();
    _numTiles = 0;
    _ppoint = nullptr;
    _scalePoint = NxDestroyUtil::destroy(_scalePoint);
    scale = nullptr;
    setTileFrame(nullptr);
    if (NxG::signals && NxG::signals->gameResized)
        NxG::signals->gameResized->remove(ResizeListener::bind(this, &NxBackdrop::onGameResize));
    NxSprite::destroy();
}

// The whole image is one tile, so the animation, size, unique and key arguments are ignored. When
// the source gives no usable frame, the earlier tile and layout stay as they were.
NxSprite* NxBackdrop::loadGraphic(const rt::Dynamic& source, Bool, Int, Int, Bool,
                                  std::optional<std::string>) {
    Ref<NxGraphic> graph = NxG::bitmap->add(source, false, std::nullopt);
    if (!graph) return this;
    Ref<NxImageFrame> image = graph->get_imageFrame();
    Ref<NxFrame> whole = image ? image->get_frame() : nullptr;
    if (!whole || !whole->sourceSize) return this;
    setTileFrame(whole);
    // The cell is the image plus its gap, before scaling: 64 pixels with a spacing of 6 give 70.
    _scrollW = rt::floatToInt(_spaceX + whole->sourceSize->x);
    _scrollH = rt::floatToInt(_spaceY + whole->sourceSize->y);
    regenGraphic();
    return this;
}

Ref<NxFrame> NxBackdrop::setTileFrame(const Ref<NxFrame>& frame) {
    if (frame != _tileFrame) {
        const Ref<NxGraphic> released = std::move(_tileGraphic); // may leave the cache below
        // Stored first: the old graphic may be destroyed below.
        _tileFrame = frame;
        // Kept apart from the frame, whose parent can go away, so that the use count is later
        // given back to the very graphic that received it.
        _tileGraphic = frame && frame->parent ? frame->parent->selfAs<NxGraphic>() : nullptr;
        // The new graphic is counted before the old one is released, so that changing between two
        // frames of the same graphic does not let its count touch zero.
        if (_tileGraphic && frame->type != NxFrame::EMPTY)
            _tileGraphic->set_useCount(_tileGraphic->get_useCount() + 1);
        if (released) released->set_useCount(released->get_useCount() - 1);
    }
    return frame;
}

void NxBackdrop::scaleCallback(NxPoint*) {
    if (_tileFrame) regenGraphic();
}

void NxBackdrop::onGameResize(Int, Int) {
    if (_tileFrame) regenGraphic();
}

void NxBackdrop::regenGraphic() {
    if (NxG::renderBlit) {
        backdropBlitUnreachable();
        return;
    }
    const Int stepX = layoutStep(_scrollW, scale->x);
    const Int stepY = layoutStep(_scrollH, scale->y);
    // A repeated axis gets one step more than the game size, because draw may start up to almost a
    // step before the edge. With a step of 70 and a width of 640 the area is 710 and holds 11
    // tiles, at 0 to 700; starting at -69 their cells still reach 701. Without repeat the area is
    // one step, which gives a single tile. The sums are 64-bit so that they cannot overflow Int.
    const int64_t areaW = int64_t{stepX} + (_repeatX ? NxG::width : 0);
    const int64_t areaH = int64_t{stepY} + (_repeatY ? NxG::height : 0);
    _tileInfo.clear();
    _numTiles = 0;
    frameWidth = rt::clampToInt(static_cast<Float>(areaW));
    set_width(static_cast<Float>(areaW));
    frameHeight = rt::clampToInt(static_cast<Float>(areaH));
    set_height(static_cast<Float>(areaH));
    _ppoint->setTo(0, 0);
    // A step of zero would keep the loops below from ever ending. The sizes are already set by
    // now, and the tile list stays empty.
    if (stepX <= 0 || stepY <= 0) return;
    for (int64_t ty = 0; ty < areaH; ty += stepY)
        for (int64_t tx = 0; tx < areaW; tx += stepX) {
            _tileInfo.push_back(static_cast<Float>(tx));
            _tileInfo.push_back(static_cast<Float>(ty));
            ++_numTiles;
        }
}

// The first tile's corner along one axis: with repeat, the remainder of the position by the
// step, moved into (-step, 0].
static Float firstTile(Float position, Float step, Bool repeat) {
    if (!repeat) return position;
    // fmod keeps the sign of the position. With a step of 70, a position of 100 leaves 30, which
    // becomes -40, while -100 leaves -30 and stays.
    Float start = std::fmod(position, step);
    if (start > 0) start -= step;
    return start;
}

void NxBackdrop::draw() {
    const Bool isColored = alpha != 1 || color.value != 0xFFFFFF;
    const Bool hasColorOffsets = colorTransform && NxColorTransformUtil::hasRGBAOffsets(colorTransform);
    const auto cameras = get_cameras();
    if (!cameras) return;
    for (size_t i = 0; i < cameras->size(); ++i) {
        NxCamera* camera = (*cameras)[i].get();
        if (!camera || !camera->visible || !camera->exists) continue;
        const Float stepX = _scrollW * std::abs(scale->x);
        const Float stepY = _scrollH * std::abs(scale->y);
        // With x and offset at 0, a scroll of 200 and a scroll factor of 0.5 give -100, so a step
        // of 70 puts the first tile at -30.
        _ppoint->x = firstTile((x - offset->x) - camera->scroll->x * scrollFactor->x, stepX, _repeatX);
        _ppoint->y = firstTile((y - offset->y) - camera->scroll->y * scrollFactor->y, stepY, _repeatY);
        if (NxG::renderBlit) {
            backdropBlitUnreachable();
            return;
        }
        // A tile graphic destroyed under the backdrop (a cache reset) leaves a bare frame.
        if (!_tileFrame || !_tileFrame->parent || !_tileFrame->sourceSize) return;
        Ref<NxDrawQuadsItem> batch =
            camera->startQuadBatch(_tileFrame->parent->selfAs<NxGraphic>(), isColored, hasColorOffsets);
        // Angle and flips are passed as none: the sprite's own are not applied to the tiles.
        _tileFrame->prepareMatrix(_matrix.get(), 0, false, false);
        Float scaleX = scale->x, scaleY = scale->y;
        // Makes each tile wider and higher by one pixel of the camera's total scale, while the
        // steps stay the same, so that unspaced tiles overlap slightly. A 64-pixel tile at a total
        // scale of 2 gains 1/128 in scale, which is half a unit, or one pixel once the camera has
        // scaled it.
        if (useScaleHack) {
            scaleX += 1 / (_tileFrame->sourceSize->x * camera->totalScaleX);
            scaleY += 1 / (_tileFrame->sourceSize->y * camera->totalScaleY);
        }
        _matrix->scale(scaleX, scaleY);
        // Each tile changes only the translation, worked out afresh from this saved base, so
        // offsets do not add up from tile to tile.
        const Float tx0 = _matrix->tx, ty0 = _matrix->ty;
        for (Int j = 0; j < _numTiles; ++j) {
            _matrix->tx = (_tileInfo[2 * static_cast<size_t>(j)] + _ppoint->x) + tx0;
            _matrix->ty = (_tileInfo[2 * static_cast<size_t>(j) + 1] + _ppoint->y) + ty0;
            batch->addQuad(_tileFrame.get(), _matrix.get(), colorTransform.get());
        }
    }
}

RT_REFLECT(NxBackdrop, "nexus.addons.display.NxBackdrop", NxSprite) {
    r.field("_scrollW", &NxBackdrop::_scrollW);
    r.field("_scrollH", &NxBackdrop::_scrollH);
    r.field("_repeatX", &NxBackdrop::_repeatX);
    r.field("_repeatY", &NxBackdrop::_repeatY);
    r.field("_spaceX", &NxBackdrop::_spaceX);
    r.field("_spaceY", &NxBackdrop::_spaceY);
    r.field("_numTiles", &NxBackdrop::_numTiles);
    r.field("useScaleHack", &NxBackdrop::useScaleHack);
    r.method("regenGraphic", &NxBackdrop::regenGraphic);
    r.factory();
}
