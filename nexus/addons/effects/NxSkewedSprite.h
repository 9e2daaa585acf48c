#pragma once
// A sprite drawn sheared along x and y by angles in degrees, or through a matrix its user
// supplies in place of its own rotation and shear. Only drawing changes: movement, animation
// and collision are the sprite's. A skewed sprite draws without its shader.

#include "nexus/NxSprite.h"

class NxSkewedSprite : public NxSprite {
    RT_CLASS(NxSkewedSprite)

    NxPoint* skew = nullptr; // pooled; degrees: x shears horizontally, y vertically
    Ref<NxMatrix> transformMatrix;
    Bool matrixExposed = false; // draw with transformMatrix instead of angle and skew
    Ref<NxMatrix> _skewMatrix;

    void construct(Float x = 0, Float y = 0, const rt::Dynamic& simpleGraphic = {});

    // ---- overrides, in slot order ----
    void destroy() override;
    void drawComplex(const Ref<NxCamera>& camera) override;
    Bool isSimpleRender(const Ref<NxCamera>& camera = nullptr) override;

    // ---- plain operations ----
    void updateSkewMatrix();

protected:
    Bool reusesPlacement() const override { return false; }
};
