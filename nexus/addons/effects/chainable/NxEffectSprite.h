#pragma once
// Shows another sprite, its target, through a chain of bitmap effects: every draw copies the
// target's current frame into a bitmap of its own, lets each active effect transform it in
// turn, and draws the result at its own position shifted by the effects' offsets. It owns its
// effects (destroy destroys them), not its target.

#include "nexus/NxSprite.h"
#include "nexus/addons/effects/chainable/INxEffect.h"

class NxEffectSprite : public NxSprite {
    RT_CLASS(NxEffectSprite)

    Bool effectsEnabled = true;
    Ref<NxSprite> target;
    Bool updateTargetAnimation = true; // this sprite advances the target's animation
    ArrayRef<Ref<INxEffect>> effects;  // applied in order
    NxPoint* _effectOffset = nullptr;  // pooled; the active effects' offsets at the last draw

    void construct(const Ref<NxSprite>& target, ArrayRef<Ref<INxEffect>> effects = nullptr);

    // ---- overrides, in slot order ----
    void destroy() override;
    void update(Float elapsed) override;
    void draw() override;
    NxPoint* getScreenPosition(NxPoint* point = nullptr, const Ref<NxCamera>& camera = nullptr) override;

protected:
    Bool reusesPlacement() const override { return false; }

private:
    // The copy of a target frame this sprite made last: the only pixels it may dispose of (a
    // graphic it was given may be the cache's, shared with other sprites).
    display::BitmapData* _ownPixels = nullptr;

    void copyTargetFrame(const Ref<display::BitmapData>& source);
    void applyEffects();
    // Shows a bitmap as the sprite's graphic; the one it already shows needs no cache search.
    void show(const Ref<display::BitmapData>& bitmap);
};
