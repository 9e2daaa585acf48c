/*
 * Draws a sprite through a matrix that can hold shear as well as scale and rotation.
 * isSimpleRender refuses the simple path as soon as a skew angle or the exposed matrix is in use,
 * because drawComplex is where they are applied. The shear is worked out again from skew on each
 * draw that uses it, so a changed angle needs no further call, while transformMatrix is taken as
 * its user left it.
 */
#include "nexus/addons/effects/NxSkewedSprite.h"

#include <cmath>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/util/NxDestroyUtil.h"

void NxSkewedSprite::construct(Float X, Float Y, const rt::Dynamic& simpleGraphic) {
    skew = NxPoint::get(0, 0);
    transformMatrix = make<NxMatrix>();
    matrixExposed = false;
    _skewMatrix = make<NxMatrix>();
    NxSprite::construct(X, Y, simpleGraphic);
}

void NxSkewedSprite::destroy() {
    skew = NxDestroyUtil::put(skew);
    _skewMatrix = nullptr;
    transformMatrix = nullptr;
    NxSprite::destroy();
}

void NxSkewedSprite::updateSkewMatrix() {
    // Starting from identity clears the shear of an earlier draw; with both angles zero that is
    // already the result.
    _skewMatrix->identity();
    if (skew->x == 0 && skew->y == 0) return;
    _skewMatrix->b = std::tan(skew->y * M_PI / 180);
    // The tangent is the shift per pixel of distance from the origin: an x skew of 45 degrees
    // gives c = 1, so a point 10 below the origin moves 10 to the right.
    _skewMatrix->c = std::tan(skew->x * M_PI / 180);
}

Bool NxSkewedSprite::isSimpleRender(const Ref<NxCamera>& camera) {
    if (!NxG::renderBlit) return false;
    return NxSprite::isSimpleRender(camera) && skew->x == 0 && skew->y == 0 && !matrixExposed;
}

// Flip, move to the origin, scale, then either the exposed matrix or rotation and shear about
// the origin, then place at the screen position plus origin.
void NxSkewedSprite::drawComplex(const Ref<NxCamera>& camera) {
    Bool doFlipX = false, doFlipY = false;
    drawFlips(doFlipX, doFlipY);
    _frame->prepareMatrix(_matrix.get(), 0, doFlipX, doFlipY);
    _matrix->translate(-origin->x, -origin->y);
    _matrix->scale(scale->x, scale->y);
    if (matrixExposed) {
        _matrix->concat(*transformMatrix);
    } else {
        rotateDrawMatrix();
        updateSkewMatrix();
        _matrix->concat(*_skewMatrix);
    }
    // _point must already hold the screen position on entry. Adding the origin makes up for the
    // shift before scaling, so that the origin stays in place while the image turns and shears
    // about it.
    _point->addPoint(origin);
    if (isPixelPerfectRender(camera)) _point->set(std::floor(_point->x), std::floor(_point->y));
    _matrix->translate(_point->x, _point->y);
    camera->drawPixels(_frame.get(), framePixels, _matrix.get(), colorTransform.get(), blend, antialiasing);
}

RT_REFLECT(NxSkewedSprite, "nexus.addons.effects.NxSkewedSprite", NxSprite) {
    r.field("skew", &NxSkewedSprite::skew);
    r.field("transformMatrix", &NxSkewedSprite::transformMatrix);
    r.field("matrixExposed", &NxSkewedSprite::matrixExposed);
    r.method("updateSkewMatrix", &NxSkewedSprite::updateSkewMatrix);
    r.factory();
}
