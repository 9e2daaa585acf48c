/*
 * Keeps a camera's viewport, scroll, target following, screen effects and batched draw list. Size,
 * zoom and scale changes recompute the visible margins and push them onto nested display sprites:
 * flashSprite holds _scrollRect, which clips the canvas inside it. Drawing calls gather quads into
 * a linked stack of batches, render plays that stack, and clearDrawStack hands the batches to idle
 * lists shared by all cameras. construct must run first, since most methods use the points and
 * sprites it makes, and destroy gives those up again.
 */
#include "nexus/NxCamera.h"

#include <cassert>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/graphics/tile/NxDrawTrianglesItem.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxRandom.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/Sprite.h"
#include "runtime/Reflect.h"
#include "runtime/StoredCallback.h"

// No dynamic initialiser: the camera list (made by NxG's static initialisation, in another
// file) links its defaults here, and a later initialiser of this file must not undo that.
ArrayRef<Ref<NxCamera>> NxCamera::_defaultCameras;
// Replaces a requested zoom of 0 in construct and set_zoom, so it has to be non-zero before a
// camera relies on that.
Float NxCamera::defaultZoom = 0;
// Idle batches, linked through nextTyped: quadBatch takes from the front of the tiles list and
// recycle puts back at the front.
Ref<NxDrawBaseItem> NxCamera::_storageTilesHead;
Ref<NxDrawBaseItem> NxCamera::_storageTrianglesHead;

namespace {
// Falls back to 1 while there is no scale mode or it has no scale, so geometry can be computed
// before either exists.
Float scaleModeX() {
    return NxG::scaleMode && NxG::scaleMode->scale ? NxG::scaleMode->scale->x : 1;
}
Float scaleModeY() {
    return NxG::scaleMode && NxG::scaleMode->scale ? NxG::scaleMode->scale->y : 1;
}
// The lerp that stands for a full step per update: 1 at 60 updates a second, 0.5 at 120.
// updateFollow multiplies by rate / 60, which brings both back to 1.
Float maxLerp() {
    return 60.0 / NxG::updateFramerate;
}
// shared_from_this needs a camera that a Ref already owns. construct reaches this through the size
// setters and setScale, so a listener can be called with a camera that is still being set up.
void dispatchResized(NxCamera* camera) {
    if (NxG::cameras && NxG::cameras->cameraResized)
        NxG::cameras->cameraResized->dispatch1(
            std::static_pointer_cast<NxCamera>(camera->shared_from_this()));
}
// The blit renderer is never chosen on this platform (the game always has a GL context).
void blitPathUnreachable() {
    assert(!"the blit render path is not built");
}
} // namespace

// ---- construction and geometry ----

void NxCamera::construct(Int X, Int Y, Int Width, Int Height, Float Zoom) {
    // These points and the rectangle come from pools and are given back in destroy. They must
    // exist before the setters below run, because updateFlashOffset writes through _flashOffset
    // without a check.
    scroll = NxPoint::get();
    targetOffset = NxPoint::get();
    followLead = NxPoint::get();
    _flashOffset = NxPoint::get();
    _scrollTarget = NxPoint::get();
    _point = NxPoint::get();
    _bounds = NxRect::get();
    _helperMatrix = make<NxMatrix>();
    _helperPoint = make<display::Point>();
    flashSprite = make<display::Sprite>();
    _scrollRect = make<display::Sprite>();
    followLerp = maxLerp();
    NxBasic::construct();
    set_x(X);
    set_y(Y);
    // A size below 1 means the whole game's size. The margins computed here still use the scale
    // from before the zoom is known, and setScale below works them out again.
    set_width(Width < 1 ? NxG::width : Width);
    set_height(Height < 1 ? NxG::height : Height);
    flashSprite->addChild(_scrollRect);
    // updateScrollRect returns early until the sprite has a rectangle, so this empty one must be
    // set before the setScale call that gives it its size.
    _scrollRect->set_scrollRect(make<display::Rectangle>());
    pixelPerfectRender = NxG::renderBlit;
    if (NxG::renderBlit) {
        blitPathUnreachable();
    } else {
        canvas = make<display::Sprite>();
        _scrollRect->addChild(canvas);
    }
    // Comes after the canvas is made, because set_color can only pass the tint on to an existing
    // canvas.
    set_color(NxColor(0xFFFFFFFFu));
    // initialZoom has to be set before setScale, which measures the margins against it. Here both
    // are equal, so the margins start at 0 and the view is as large as the camera.
    initialZoom = zoom = Zoom == 0 ? defaultZoom : Zoom;
    setScale(zoom, zoom);
    updateScrollRect();
    updateFlashOffset();
    updateFlashSpritePosition();
    updateInternalSpritePositions();
    bgColor = NxG::cameras ? NxG::cameras->get_bgColor() : NxColor(0xFF000000u);
}

Float NxCamera::set_x(Float value) {
    x = value;
    updateFlashSpritePosition();
    return value;
}

Float NxCamera::set_y(Float value) {
    y = value;
    updateFlashSpritePosition();
    return value;
}

Int NxCamera::set_width(Int value) {
    // A size of 0 or less, or the current one, changes nothing, yet the requested value is still
    // returned; read width for the size in effect.
    if (value <= 0 || value == width) return value;
    width = value;
    // The margin is the strip that zooming hides on each side, in unzoomed pixels. With width
    // 1280, initialZoom 1 and scaleX 2 it is 0.5 * 1280 * 1 / 2 = 320, which leaves a right edge
    // of 960 and a view 640 wide.
    viewOffsetX = scaleX == 0 ? 0 : 0.5 * width * (scaleX - initialZoom) / scaleX;
    viewOffsetWidth = width - viewOffsetX;
    viewWidth = width - 2 * viewOffsetX;
    updateFlashOffset();
    updateScrollRect();
    updateInternalSpritePositions();
    // Sent last, so that listeners see margins, clip and canvas already matching the new width.
    dispatchResized(this);
    return value;
}

Int NxCamera::set_height(Int value) {
    if (value <= 0 || value == height) return value;
    height = value;
    viewOffsetY = scaleY == 0 ? 0 : 0.5 * height * (scaleY - initialZoom) / scaleY;
    viewOffsetHeight = height - viewOffsetY;
    viewHeight = height - 2 * viewOffsetY;
    updateFlashOffset();
    updateScrollRect();
    updateInternalSpritePositions();
    dispatchResized(this);
    return value;
}

Float NxCamera::set_zoom(Float value) {
    zoom = value == 0 ? defaultZoom : value;
    setScale(zoom, zoom);
    return zoom;
}

Float NxCamera::set_angle(Float value) {
    angle = value;
    if (flashSprite) flashSprite->set_rotation(value);
    return value;
}

// The alpha byte is stored but not applied to the canvas. 0xFFFF8000 gives multipliers of 1, about
// 0.502 and 0. Starting from a copy of the present transform keeps its alpha and offsets.
NxColor NxCamera::set_color(NxColor value) {
    color = value;
    if (!canvas) return value;
    display::ColorTransform transform;
    transform.copyFrom(canvas->colorTransformValue());
    const auto argb = static_cast<uint32_t>(value.value);
    transform.redMultiplier = ((argb >> 16) & 0xFF) / 255.0;
    transform.greenMultiplier = ((argb >> 8) & 0xFF) / 255.0;
    transform.blueMultiplier = (argb & 0xFF) / 255.0;
    canvas->setColorTransformValue(transform);
    return value;
}

Bool NxCamera::set_visible(Bool value) {
    if (flashSprite) flashSprite->set_visible(value);
    visible = value;
    return value;
}

// Neither scale may be 0, as the margins divide by them. zoom is not changed here, so after a
// direct call updateScroll and updateShake still work with the earlier zoom.
void NxCamera::setScale(Float X, Float Y) {
    scaleX = X;
    scaleY = Y;
    totalScaleX = scaleX * scaleModeX();
    totalScaleY = scaleY * scaleModeY();
    if (NxG::renderBlit) blitPathUnreachable();
    viewOffsetX = (scaleX - initialZoom) * (width * 0.5) / scaleX;
    viewOffsetWidth = width - viewOffsetX;
    viewWidth = width - 2 * viewOffsetX;
    viewOffsetY = (scaleY - initialZoom) * (height * 0.5) / scaleY;
    viewOffsetHeight = height - viewOffsetY;
    viewHeight = height - 2 * viewOffsetY;
    updateScrollRect();
    updateInternalSpritePositions();
    dispatchResized(this);
}

// Applying the current scale again is enough to pick up a new scale mode: it refreshes the total
// scale, the clip and the canvas, and tells the listeners.
void NxCamera::onResize() {
    updateFlashOffset();
    setScale(scaleX, scaleY);
}

// Half the camera's size on screen, 640 for a width of 1280 at scale 1 and zoom 1. It puts the
// origin of flashSprite at the camera's centre, so set_angle turns the picture about its middle.
void NxCamera::updateFlashOffset() {
    _flashOffset->x = width * 0.5 * scaleModeX() * initialZoom;
    _flashOffset->y = height * 0.5 * scaleModeY() * initialZoom;
}

void NxCamera::updateFlashSpritePosition() {
    if (!flashSprite) return;
    flashSprite->set_x(x * scaleModeX() + _flashOffset->x);
    flashSprite->set_y(y * scaleModeY() + _flashOffset->y);
}

void NxCamera::updateScrollRect() {
    if (!_scrollRect || !_scrollRect->scrollRect) return;
    auto rect = _scrollRect->scrollRect;
    // The clip is sized by initialZoom, not the current zoom: zooming enlarges the canvas inside
    // the clip and leaves the clip alone. The shift by half its size below centres it on the
    // origin of flashSprite.
    rect->setTo(0, 0, width * initialZoom * scaleModeX(), height * initialZoom * scaleModeY());
    _scrollRect->set_scrollRect(rect);
    _scrollRect->set_x(-0.5 * rect->width);
    _scrollRect->set_y(-0.5 * rect->height);
}

void NxCamera::updateInternalSpritePositions() {
    if (!canvas) return;
    // Moves the canvas back by half of what zooming adds, so the centre of the picture stays in
    // place: a 1280 wide camera going from zoom 1 to 2 gets x = -640.
    canvas->set_x(-0.5 * width * (scaleX - initialZoom) * scaleModeX());
    canvas->set_y(-0.5 * height * (scaleY - initialZoom) * scaleModeY());
    canvas->set_scaleX(totalScaleX);
    canvas->set_scaleY(totalScaleY);
}

// ---- following and scroll ----

Float NxCamera::set_followLerp(Float value) {
    // At 120 updates a second a request for 1 is stored as 0.5, which updateFollow takes as an
    // immediate move.
    followLerp = std::clamp(value, 0.0, maxLerp());
    return followLerp;
}

// Picks the dead zone, a rectangle in camera coordinates inside which the target can move without
// scrolling the view. A null target ends the following, because update then skips updateFollow.
void NxCamera::follow(const Ref<NxObject>& Target, std::optional<NxCameraFollowStyle> Style,
                      std::optional<Float> lerp) {
    style = Style.value_or(NxCameraFollowStyle::LOCKON);
    target = Target;
    set_followLerp(lerp.value_or(maxLerp()));
    // Forgetting the old position keeps the lead in updateFollow from treating the distance
    // between the old and the new target as movement.
    _lastTargetPosition = NxDestroyUtil::put(_lastTargetPosition);
    const Float W = width, H = height;
    switch (*style) {
    case NxCameraFollowStyle::LOCKON: {
        const Float w = target ? target->get_width() : 0, h = target ? target->get_height() : 0;
        // A box of the target's size, centred and then raised by a quarter of its height: a 100
        // high target in a 720 high camera gives y = 310 - 25 = 285. Without a target the box has
        // no size.
        deadzone = NxRect::get((W - w) * 0.5, (H - h) * 0.5 - h * 0.25, w, h);
        break;
    }
    case NxCameraFollowStyle::PLATFORMER: {
        const Float w = W * 0.125, h = H / 3;
        // For a 1280 × 720 camera this is a 160 × 240 box at x = 560 and y = 240 - 60 = 180.
        deadzone = NxRect::get((W - w) * 0.5, (H - h) * 0.5 - h * 0.25, w, h);
        break;
    }
    case NxCameraFollowStyle::TOPDOWN:
    case NxCameraFollowStyle::TOPDOWN_TIGHT: {
        // A centred square based on the longer side: 320 for TOPDOWN in a 1280 × 720 camera, at
        // (480, 200), and 160 for the tight style.
        const Float q = std::max(W, H) * (*style == NxCameraFollowStyle::TOPDOWN ? 0.25 : 0.125);
        deadzone = NxRect::get((W - q) * 0.5, (H - q) * 0.5, q, q);
        break;
    }
    case NxCameraFollowStyle::SCREEN_BY_SCREEN:
        deadzone = NxRect::get(0, 0, W, H);
        break;
    case NxCameraFollowStyle::NO_DEAD_ZONE:
        deadzone = nullptr;
        break;
    }
}

// The target must not be null, which update checks. Without a dead zone the view is centred on the
// target's midpoint straight away, and neither the lerp nor the lead applies.
void NxCamera::updateFollow() {
    if (!deadzone) {
        target->getMidpoint(_point);
        _point->addPoint(targetOffset);
        scroll->set(_point->x - width * 0.5, _point->y - height * 0.5);
        return;
    }
    const Float tx = target->x + targetOffset->x;
    const Float ty = target->y + targetOffset->y;
    if (style == NxCameraFollowStyle::SCREEN_BY_SCREEN) {
        // Moves at most one screen along each axis per call, so a target several screens away
        // takes several updates to reach.
        if (tx >= scroll->x + width)
            _scrollTarget->x += width;
        else if (tx < scroll->x)
            _scrollTarget->x -= width;
        if (ty >= scroll->y + height)
            _scrollTarget->y += height;
        else if (ty < scroll->y)
            _scrollTarget->y -= height;
    } else {
        // Moves _scrollTarget just far enough to bring the target back to the zone's edge. With a
        // zone at x 560, 160 wide, and a target at x 800, 50 wide, the limits are 240 and 800 + 50
        // - 560 - 160 = 130, so a value of 0 becomes 130. If the target is wider than the zone,
        // the second test decides and its right edge is kept in.
        Float edge = tx - deadzone->x;
        if (_scrollTarget->x > edge) _scrollTarget->x = edge;
        edge = tx + target->get_width() - deadzone->x - deadzone->width;
        if (_scrollTarget->x < edge) _scrollTarget->x = edge;
        edge = ty - deadzone->y;
        if (_scrollTarget->y > edge) _scrollTarget->y = edge;
        edge = ty + target->get_height() - deadzone->y - deadzone->height;
        if (_scrollTarget->y < edge) _scrollTarget->y = edge;
    }
    // Adds the sprite's movement since the last update, times followLead, to look ahead in its
    // direction. The first pass after follow records the current position, so it adds nothing.
    if (dynamic_cast<NxSprite*>(target.get())) {
        if (!_lastTargetPosition) _lastTargetPosition = NxPoint::get(target->x, target->y);
        _scrollTarget->x += (target->x - _lastTargetPosition->x) * followLead->x;
        _scrollTarget->y += (target->y - _lastTargetPosition->y) * followLead->y;
        _lastTargetPosition->set(target->x, target->y);
    }
    if (followLerp >= maxLerp()) {
        scroll->set(_scrollTarget->x, _scrollTarget->y);
    } else {
        // The share of the remaining distance covered in this update: a lerp of 0.25 at 120
        // updates a second gives 0.5.
        const Float factor = followLerp * NxG::updateFramerate / 60;
        scroll->set(scroll->x + (_scrollTarget->x - scroll->x) * factor,
                    scroll->y + (_scrollTarget->y - scroll->y) * factor);
    }
}

void NxCamera::updateScroll() {
    const Float z = zoom / NxG::initialZoom;
    // The limits apply to what is visible, not to the whole camera. k is the share of the size
    // that zooming hides on each side: at twice the initial zoom it is 1 / 4, so a 1280 wide
    // camera may scroll 320 past minScrollX before its visible edge reaches the limit.
    const Float k = (z - 1) / (2 * z);
    Float sx = scroll->x, sy = scroll->y;
    if (minScrollX && sx < *minScrollX - width * k) sx = *minScrollX - width * k;
    // Tested after the minimum, so the maximum wins when the limits are closer together than the
    // view is wide. A limit that is not set leaves its side open.
    if (maxScrollX && sx > *maxScrollX + width * k - width) sx = *maxScrollX + width * k - width;
    if (minScrollY && sy < *minScrollY - height * k) sy = *minScrollY - height * k;
    if (maxScrollY && sy > *maxScrollY + height * k - height) sy = *maxScrollY + height * k - height;
    scroll->set(sx, sy);
}

void NxCamera::update(Float elapsed) {
    // Following comes before updateScroll, so that the limits also hold for the scroll it has just
    // set.
    if (target) updateFollow();
    updateScroll();
    updateFlash(elapsed);
    updateFade(elapsed);
    // A completion callback that has just run may have destroyed the camera, which leaves
    // flashSprite null.
    if (flashSprite) {
        if (filtersEnabled)
            flashSprite->set_filters(_filters);
        else if (!flashSprite->filters.empty())
            flashSprite->set_filters({});
    }
    // Returns the sprite to its resting place, so that shake offsets do not add up from one update
    // to the next.
    updateFlashSpritePosition();
    updateShake(elapsed);
}

// ---- effects ----

void NxCamera::flash(NxColor Color, Float duration, std::function<void()> onComplete, Bool force) {
    // A flash that is still running wins unless force is set; the refused call's callback is
    // dropped without being run.
    if (!force && _fxFlashAlpha > 0) return;
    _fxFlashColor = Color;
    _fxFlashDuration = duration > 0 ? duration : 0.000001; // 0, below 0 and NaN end at once
    _fxFlashComplete = std::move(onComplete);
    _fxFlashAlpha = 1;
}

void NxCamera::fade(NxColor Color, Float duration, Bool fadeIn, std::function<void()> onComplete,
                    Bool force) {
    if (!_fxFadeCompleted && !force) return;
    _fxFadeColor = Color;
    _fxFadeDuration = duration > 0 ? duration : 0.000001; // 0, below 0 and NaN end at once
    _fxFadeIn = fadeIn;
    _fxFadeComplete = std::move(onComplete);
    // With fadeIn the overlay goes from covering to clear, otherwise from clear to covering.
    // Starting just above 0 makes drawFX draw the overlay from the beginning.
    _fxFadeAlpha = fadeIn ? 0.999999 : 0.000001;
    _fxFadeCompleted = false;
}

// Completion callbacks may start a new effect (or destroy the camera): each runs from a copy.
void NxCamera::updateFlash(Float elapsed) {
    if (_fxFlashAlpha <= 0) return;
    // Strength falls evenly from 1: with a duration of 0.5, an elapsed time of 0.1 takes off 0.2.
    // It may end a little below 0, which the tests here and in drawFX treat as over.
    _fxFlashAlpha -= elapsed / _fxFlashDuration;
    if (_fxFlashAlpha <= 0 && _fxFlashComplete) {
        auto done = _fxFlashComplete;
        done();
    }
}

void NxCamera::updateFade(Float elapsed) {
    if (_fxFadeCompleted) return;
    const Float step = elapsed / _fxFadeDuration;
    if (_fxFadeIn) {
        _fxFadeAlpha -= step;
        if (_fxFadeAlpha <= 0) {
            _fxFadeAlpha = 0;
            completeFade();
        }
    } else {
        _fxFadeAlpha += step;
        if (_fxFadeAlpha >= 1) {
            // The alpha stays at 1 after completion, so drawFX goes on covering the view until
            // another fade changes it.
            _fxFadeAlpha = 1;
            completeFade();
        }
    }
}

void NxCamera::completeFade() {
    // Set before the callback runs, so that a fade started from the callback is accepted and is
    // not marked complete afterwards.
    _fxFadeCompleted = true;
    if (_fxFadeComplete) {
        auto done = _fxFadeComplete;
        done();
    }
}

void NxCamera::updateShake(Float elapsed) {
    if (_fxShakeDuration <= 0) return;
    _fxShakeDuration -= elapsed;
    // The update in which the time runs out only calls the callback; the sprite stays at the
    // resting place update gave it.
    if (_fxShakeDuration <= 0) {
        if (_fxShakeComplete) {
            auto done = _fxShakeComplete;
            done();
        }
        return;
    }
    if (!flashSprite) return;
    if (_fxShakeAxes != NxAxes::Y) {
        // The intensity is a fraction of the camera's size: 0.01 of 1280 moves the picture by up
        // to 12.8 pixels either way, before zoom and window scale are applied.
        const Float range = _fxShakeIntensity * width;
        flashSprite->set_x(flashSprite->x + NxG::random->float_(-range, range) * zoom * scaleModeX());
    }
    if (_fxShakeAxes != NxAxes::X) {
        const Float range = _fxShakeIntensity * height;
        flashSprite->set_y(flashSprite->y + NxG::random->float_(-range, range) * zoom * scaleModeY());
    }
}

// ---- drawing ----

void NxCamera::fill(NxColor Color, Bool blendAlpha, Float fxAlpha, display::Graphics* graphics) {
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return;
    }
    (void)blendAlpha;
    // Opacity comes from fxAlpha alone, as the colour's own alpha byte is masked off below.
    // Without a graphics argument the fill goes to the canvas.
    if (fxAlpha == 0) return;
    if (!graphics) {
        if (!canvas) return;
        graphics = canvas->graphics.get();
    }
    graphics->beginFill(static_cast<uint32_t>(Color.value) & 0xFFFFFFu, fxAlpha);
    // Reaches one pixel past the visible area on every side. With a margin of 320 and a view 640
    // wide it covers x from 319 to 961.
    graphics->drawRect(viewOffsetX - 1, viewOffsetY - 1, viewWidth + 2, viewHeight + 2);
    graphics->endFill();
}

static Float overlayAlpha(NxColor color, Float strength) {
    Float a = (static_cast<uint32_t>(color.value) >> 24) & 0xFF;
    // An alpha byte of 0 counts as opaque, so a colour given as plain RGB still shows. 0x80FF0000
    // at strength 0.5 gives 64, about 0.25 once drawFX has divided by 255.
    if (a == 0) a = 255;
    return a * strength;
}

void NxCamera::drawFX() {
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return;
    }
    display::Graphics* graphics = canvas ? canvas->graphics.get() : nullptr;
    if (!graphics) return;
    // The flash is filled first, so a fade running at the same time lies over it.
    if (_fxFlashAlpha > 0)
        fill(static_cast<uint32_t>(_fxFlashColor.value) & 0xFFFFFFu, true,
             overlayAlpha(_fxFlashColor, _fxFlashAlpha) / 255, graphics);
    if (_fxFadeAlpha > 0)
        fill(static_cast<uint32_t>(_fxFadeColor.value) & 0xFFFFFFu, true,
             overlayAlpha(_fxFadeColor, _fxFadeAlpha) / 255, graphics);
}

Ref<NxDrawQuadsItem> NxCamera::startQuadBatch(const Ref<NxGraphic>& graphic, Bool colored,
                                              Bool hasColorOffsets, std::optional<display::BlendMode> blend,
                                              Bool smooth, const Ref<NxGraphicsShader>& shader) {
    return quadBatch(graphic.get(), colored, hasColorOffsets, blend, smooth, shader.get())
        ->selfAs<NxDrawQuadsItem>();
}

// Compares by raw pointer so that a quad that joins the current batch touches no use count.
NxDrawQuadsItem* NxCamera::quadBatch(NxGraphic* graphic, Bool colored, Bool hasColorOffsets,
                                     std::optional<display::BlendMode> blend, Bool smooth,
                                     NxGraphicsShader* shader) {
    const Int blending = NxDrawBaseItem::blendToInt(blend);
    auto* head = static_cast<NxDrawQuadsItem*>(_headTiles.get());
    // Only the newest batch may grow. If a batch of another kind came after the last quads,
    // joining those would draw this quad beneath it. When the newest is a quad batch, it is also
    // the head of _headTiles.
    if (_currentDrawItem && _currentDrawItem->type == NxDrawItemType::TILES &&
        head->graphics.get() == graphic && head->colored == colored &&
        head->hasColorOffsets == hasColorOffsets && head->blending == blending && head->blend == blend &&
        head->antialiasing == smooth && head->shader.get() == shader)
        return head;
    Ref<NxDrawQuadsItem> item;
    if (_storageTilesHead) {
        item = std::static_pointer_cast<NxDrawQuadsItem>(_storageTilesHead);
        // The link still leads into the idle list here and must be read before it is reused below
        // to chain this camera's batches.
        _storageTilesHead = item->nextTyped;
        item->reset();
    } else {
        item = make<NxDrawQuadsItem>();
    }
    item->graphics = graphic ? graphic->selfAs<NxGraphic>() : nullptr;
    item->antialiasing = smooth;
    item->colored = colored;
    item->hasColorOffsets = hasColorOffsets;
    item->blending = blending;
    item->blend = blend;
    item->shader = shader ? shader->selfAs<NxGraphicsShader>() : nullptr;
    // Each batch has two links: nextTyped chains one kind, newest first, for recycling, while next
    // chains all kinds in drawing order for render.
    item->nextTyped = _headTiles;
    _headTiles = item;
    if (!_headOfDrawStack) _headOfDrawStack = item;
    if (_currentDrawItem) _currentDrawItem->next = item;
    _currentDrawItem = item;
    return item.get();
}

static void recycle(Ref<NxDrawBaseItem>& head, Ref<NxDrawBaseItem>& storage) {
    Ref<NxDrawBaseItem> item = std::move(head);
    while (item) {
        // Saved first, because nextTyped is about to point into the idle list and the rest of the
        // batches would be lost.
        Ref<NxDrawBaseItem> nextItem = item->nextTyped;
        item->reset();
        item->nextTyped = storage;
        storage = item;
        item = std::move(nextItem);
    }
}

NxCamera::~NxCamera() {
    // The shared idle lists may already be gone at exit, so the items are only unlinked here.
    Ref<NxDrawBaseItem> item = std::move(_headOfDrawStack);
    // Taking the chain apart one link at a time keeps a long one from being released recursively,
    // with a nested destructor call for every batch.
    while (item) {
        Ref<NxDrawBaseItem> nextItem = std::move(item->next);
        item->nextTyped = nullptr;
        item = std::move(nextItem);
    }
}

void NxCamera::clearDrawStack() {
    recycle(_headTiles, _storageTilesHead);
    recycle(_headTriangles, _storageTrianglesHead);
    // The batches now belong to the idle lists and any camera may take them, so this one must let
    // go of its drawing order too.
    _currentDrawItem = nullptr;
    _headOfDrawStack = nullptr;
    _headTiles = nullptr;
    _headTriangles = nullptr;
}

void NxCamera::render() {
    // Draws batches in the order they were started. The walk holds raw pointers, so the stack must
    // not be cleared during it.
    for (NxDrawBaseItem* item = _headOfDrawStack.get(); item; item = item->next.get())
        item->render(this);
}

void NxCamera::drawPixels(NxFrame* frame, const Ref<display::BitmapData>& pixels, NxMatrix* matrix,
                          const display::ColorTransform* transform, std::optional<display::BlendMode> blend,
                          Bool smoothing, const Ref<NxGraphicsShader>& shader) {
    (void)pixels;
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return;
    }
    if (!frame || !frame->parent) return;
    // Alpha is left out of this test: a transform that only changes alphaMultiplier keeps its quad
    // in an uncoloured batch, though addQuad still receives it.
    Bool isColored = transform && (transform->redMultiplier != 1 || transform->greenMultiplier != 1 ||
                                   transform->blueMultiplier != 1);
    const Bool hasOffsets = transform && (transform->redOffset != 0 || transform->greenOffset != 0 ||
                                          transform->blueOffset != 0 || transform->alphaOffset != 0);
    // The sprite shader ignores the canvas colour transform: a tinted camera colours its quads.
    if (color.value != static_cast<Int>(0xFFFFFFFFu) &&
        (static_cast<uint32_t>(color.value) & 0xFFFFFFu) != 0xFFFFFFu) {
        // The tint is combined in a scratch member, so the caller's transform stays as it was; the
        // next tinted quad overwrites it.
        const display::ColorTransform& canvasTint = canvas->colorTransformValue();
        if (transform)
            _tintTransform.copyFrom(*transform);
        else
            _tintTransform.copyFrom(display::ColorTransform());
        _tintTransform.redMultiplier *= canvasTint.redMultiplier;
        _tintTransform.greenMultiplier *= canvasTint.greenMultiplier;
        _tintTransform.blueMultiplier *= canvasTint.blueMultiplier;
        // The tint applies to the finished colour, so offsets shrink with it: multiplier 0.5 and
        // offset 100 under a tint of 0.5 become 0.25 and 50.
        _tintTransform.redOffset *= canvasTint.redMultiplier;
        _tintTransform.greenOffset *= canvasTint.greenMultiplier;
        _tintTransform.blueOffset *= canvasTint.blueMultiplier;
        transform = &_tintTransform;
        isColored = true;
    }
    auto* item = quadBatch(frame->parent, isColored, hasOffsets, blend, smoothing, shader.get());
    item->addQuad(frame, matrix, transform);
}

void NxCamera::copyPixels(NxFrame* frame, const Ref<display::BitmapData>& pixels,
                          const display::Rectangle* sourceRect, const display::Point& destPoint,
                          const display::ColorTransform* transform, std::optional<display::BlendMode> blend,
                          Bool smoothing, const Ref<NxGraphicsShader>& shader) {
    (void)sourceRect;
    if (NxG::renderBlit) {
        blitPathUnreachable();
        return;
    }
    if (!frame) return;
    // The matrix is scratch space reused by every call, so it is cleared first. sourceRect plays
    // no part: the whole frame is drawn at the destination plus its own offset.
    _helperMatrix->identity();
    _helperMatrix->translate(destPoint.x + frame->offset->x, destPoint.y + frame->offset->y);
    drawPixels(frame, pixels, _helperMatrix.get(), transform, blend, smoothing, shader);
}

void NxCamera::checkResize() {
    if (NxG::renderBlit) blitPathUnreachable();
}

// ---- destruction ----

void NxCamera::destroy() {
    NxDestroyUtil::removeChild(flashSprite, _scrollRect);
    NxDestroyUtil::removeChild(_scrollRect, canvas);
    if (canvas) {
        // The count is read once and index 0 removed that many times, since the remaining children
        // move down after each removal.
        for (Int i = canvas->get_numChildren(); i > 0; --i)
            canvas->removeChildAt(0);
        canvas = nullptr;
    }
    // Hands unfinished batches to the idle lists for reuse; the destructor would only unlink them.
    if (_headOfDrawStack) clearDrawStack();
    _helperMatrix = nullptr;
    _helperPoint = nullptr;
    _bounds = NxDestroyUtil::put(_bounds);
    scroll = NxDestroyUtil::put(scroll);
    targetOffset = NxDestroyUtil::put(targetOffset);
    deadzone = NxDestroyUtil::put(deadzone);
    // Not released by the camera's own rules, but pooled all the same: given back here.
    followLead = NxDestroyUtil::put(followLead);
    _flashOffset = NxDestroyUtil::put(_flashOffset);
    _scrollTarget = NxDestroyUtil::put(_scrollTarget);
    _point = NxDestroyUtil::put(_point);
    _lastTargetPosition = NxDestroyUtil::put(_lastTargetPosition);
    target = nullptr;
    // With this null, set_angle, set_visible and updateFlashSpritePosition skip their sprite work,
    // so those calls still work on a destroyed camera.
    flashSprite = nullptr;
    _scrollRect = nullptr;
    // Dropping the callbacks releases whatever they captured, which may include this camera.
    _fxFlashComplete = nullptr;
    _fxFadeComplete = nullptr;
    _fxShakeComplete = nullptr;
    NxBasic::destroy();
}

// Members registered with a setter keep the geometry in step when written through reflection, as
// width and zoom do. Plain fields such as scaleX do not: setScale has to be called for the margins
// and sprites to follow.
RT_REFLECT(NxCamera, "nexus.NxCamera", NxBasic) {
    r.factory();
    r.staticField("_defaultCameras", &NxCamera::_defaultCameras);
    r.staticField("defaultZoom", &NxCamera::defaultZoom);
    r.property("x", &NxCamera::x, &NxCamera::set_x);
    r.property("y", &NxCamera::y, &NxCamera::set_y);
    r.field("scaleX", &NxCamera::scaleX);
    r.field("scaleY", &NxCamera::scaleY);
    r.field("totalScaleX", &NxCamera::totalScaleX);
    r.field("totalScaleY", &NxCamera::totalScaleY);
    r.field("target", &NxCamera::target);
    r.field("targetOffset", &NxCamera::targetOffset);
    r.property("followLerp", &NxCamera::followLerp, &NxCamera::set_followLerp);
    r.field("deadzone", &NxCamera::deadzone);
    r.field("scroll", &NxCamera::scroll);
    r.field("bgColor", &NxCamera::bgColor);
    r.field("useBgAlphaBlending", &NxCamera::useBgAlphaBlending);
    r.field("flashSprite", &NxCamera::flashSprite);
    r.field("pixelPerfectRender", &NxCamera::pixelPerfectRender);
    r.property("width", &NxCamera::width, &NxCamera::set_width);
    r.property("height", &NxCamera::height, &NxCamera::set_height);
    r.property("zoom", &NxCamera::zoom, &NxCamera::set_zoom);
    r.field("viewOffsetX", &NxCamera::viewOffsetX);
    r.field("viewOffsetY", &NxCamera::viewOffsetY);
    r.field("viewOffsetWidth", &NxCamera::viewOffsetWidth);
    r.field("viewOffsetHeight", &NxCamera::viewOffsetHeight);
    r.field("viewWidth", &NxCamera::viewWidth);
    r.field("viewHeight", &NxCamera::viewHeight);
    r.property("angle", &NxCamera::angle, &NxCamera::set_angle);
    r.property("color", &NxCamera::color, &NxCamera::set_color);
    r.field("antialiasing", &NxCamera::antialiasing);
    r.field("followLead", &NxCamera::followLead);
    r.field("filtersEnabled", &NxCamera::filtersEnabled);
    r.field("_fxFlashColor", &NxCamera::_fxFlashColor);
    r.field("_fxFlashDuration", &NxCamera::_fxFlashDuration);
    r.field("_fxFlashAlpha", &NxCamera::_fxFlashAlpha);
    r.field("_fxFadeColor", &NxCamera::_fxFadeColor);
    r.field("_fxFadeDuration", &NxCamera::_fxFadeDuration);
    r.field("_fxFadeIn", &NxCamera::_fxFadeIn);
    r.field("_fxFadeCompleted", &NxCamera::_fxFadeCompleted);
    r.field("_fxFadeAlpha", &NxCamera::_fxFadeAlpha);
    r.field("_fxShakeIntensity", &NxCamera::_fxShakeIntensity);
    r.field("_fxShakeDuration", &NxCamera::_fxShakeDuration);
    r.field("initialZoom", &NxCamera::initialZoom);
    r.field("canvas", &NxCamera::canvas);
    r.method("setScale", &NxCamera::setScale);
    r.method("onResize", &NxCamera::onResize);
    r.method("follow", &NxCamera::follow, rt::defaults(NxCameraFollowStyle::LOCKON, std::nullopt));
    r.method("update", &NxCamera::update);
    r.method("flash", &NxCamera::flash, rt::defaults(NxColor(0xFFFFFFFFu), 1.0, nullptr, false));
    r.method("fade", &NxCamera::fade, rt::defaults(NxColor(0xFF000000u), 1.0, false, nullptr, false));
    r.method("updateFlash", &NxCamera::updateFlash);
    r.method("updateFade", &NxCamera::updateFade);
    r.method("updateShake", &NxCamera::updateShake);
    r.method("fill", &NxCamera::fill, rt::defaults(true, 1.0, nullptr));
    r.method("updateFollow", &NxCamera::updateFollow);
    r.method("updateScroll", &NxCamera::updateScroll);
    r.method("completeFade", &NxCamera::completeFade);
    r.method("clearDrawStack", &NxCamera::clearDrawStack);
    r.method("render", &NxCamera::render);
    r.method("drawFX", &NxCamera::drawFX);
    r.method("destroy", &NxCamera::destroy);
}
