/*
 * Shows a copy of another sprite's current frame after running it through a chain of effects. Each
 * draw with a frame to copy takes the target's pixels into a bitmap of this sprite, resets the
 * summed offset and passes the bitmap from effect to effect, before the base class draws the
 * result. getScreenPosition adds the offset summed there. Time advances in update, for the
 * target's animation and the active effects alike, while the picture is made in draw.
 */
#include "nexus/addons/effects/chainable/NxEffectSprite.h"

#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/util/NxDestroyUtil.h"

void NxEffectSprite::construct(const Ref<NxSprite>& Target, ArrayRef<Ref<INxEffect>> Effects) {
    updateTargetAnimation = true;
    effectsEnabled = true;
    NxSprite::construct(0, 0);
    target = Target;
    effects = Effects ? Effects : rt::newArray<Ref<INxEffect>>();
    _effectOffset = NxPoint::get(0, 0);
}

void NxEffectSprite::destroy() {
    // The effects are destroyed together with this sprite, whereas the target is just let go.
    effects = NxDestroyUtil::destroyArray(effects);
    _effectOffset = NxDestroyUtil::put(_effectOffset);
    target = nullptr;
    _ownPixels = nullptr;
    NxSprite::destroy();
}

void NxEffectSprite::update(Float elapsed) {
    // This moves the target's own animation forward. If the target is also updated elsewhere,
    // updateTargetAnimation has to be off, or the animation advances twice.
    if (updateTargetAnimation && target && target->numFrames > 1) target->updateAnimation(elapsed);
    if (effectsEnabled && effects)
        for (size_t i = 0; i < effects->size(); ++i)
            if (Ref<INxEffect> effect = (*effects)[i]; effect && effect->get_active())
                effect->update(elapsed);
    NxSprite::update(elapsed);
}

void NxEffectSprite::draw() {
    if (target) {
        // A dirty target has framePixels that may lag behind its current frame, so it is redrawn
        // before they are copied.
        if (target->dirty) target->drawFrame();
        if (Ref<display::BitmapData> source = target->framePixels) {
            copyTargetFrame(source);
            if (_effectOffset) _effectOffset->set(0, 0);
            if (effectsEnabled) applyEffects();
        }
    }
    NxSprite::draw();
}

// The same size keeps the bitmap (cleared and redrawn); another size replaces it by a copy.
void NxEffectSprite::copyTargetFrame(const Ref<display::BitmapData>& source) {
    Ref<display::BitmapData> pixels = get_pixels();
    if (pixels && pixels->width == source->width && pixels->height == source->height) {
        _flashRect2->setTo(0, 0, pixels->width, pixels->height);
        // Drawing blends over what is there, so without the clearing the previous picture would
        // show through transparent parts of the new frame.
        pixels->fillRect(*_flashRect2, 0);
        pixels->draw(*source);
        return;
    }
    // _ownPixels marks the last clone made here. Another bitmap put in place by an effect fails
    // the comparison and is not disposed, because it was not made here.
    if (pixels && pixels.get() == _ownPixels) pixels->dispose();
    Ref<display::BitmapData> copy = source->clone();
    _ownPixels = copy.get();
    set_pixels(copy);
}

void NxEffectSprite::applyEffects() {
    Ref<display::BitmapData> pixels = get_pixels();
    if (!pixels) return;
    // The local reference matters: show may give the sprite another bitmap during the loop, and
    // unlock must reach the one locked here.
    pixels->lock();
    for (size_t i = 0; effects && i < effects->size(); ++i) {
        Ref<INxEffect> effect = (*effects)[i];
        if (!effect || !effect->get_active()) continue;
        // Each effect receives what the one before it left, so their order counts. Offsets add up:
        // (3, 0) and (0, -2) move the image by (3, -2).
        show(effect->apply(get_pixels()));
        if (NxPoint* shift = effect->get_offset()) _effectOffset->addPoint(shift);
    }
    pixels->unlock();
    // An effect may have returned a bitmap of another size, so the rectangle is taken from the
    // final one.
    if (Ref<display::BitmapData> result = get_pixels())
        _flashRect->setTo(0, 0, result->width, result->height);
}

void NxEffectSprite::show(const Ref<display::BitmapData>& bitmap) {
    if (bitmap && graphic && graphic->bitmap == bitmap)
        set_frames(graphic->get_imageFrame());
    else
        set_pixels(bitmap);
}

NxPoint* NxEffectSprite::getScreenPosition(NxPoint* point, const Ref<NxCamera>& camera) {
    NxPoint* position = NxSprite::getScreenPosition(point, camera);
    if (_effectOffset) position->addPoint(_effectOffset);
    return position;
}

RT_REFLECT(NxEffectSprite, "nexus.addons.effects.chainable.NxEffectSprite", NxSprite) {
    r.field("effectsEnabled", &NxEffectSprite::effectsEnabled);
    r.field("target", &NxEffectSprite::target);
    r.field("updateTargetAnimation", &NxEffectSprite::updateTargetAnimation);
    r.field("_effectOffset", &NxEffectSprite::_effectOffset);
}
