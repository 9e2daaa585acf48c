/*
 * Scales and shifts the four channels of a pixel, and combines such changes into one. The
 * multipliers and offsets are plain floating-point state, limited to a byte only when a pixel or a
 * colour is produced, so combined transforms keep values beyond 0 .. 255 between steps.
 */
#include "platform/display/ColorTransform.h"

#include <algorithm>
#include <cmath>

namespace display {

void ColorTransform::construct(Float rm, Float gm, Float bm, Float am, Float ro, Float go, Float bo,
                               Float ao) {
    redMultiplier = rm;
    greenMultiplier = gm;
    blueMultiplier = bm;
    alphaMultiplier = am;
    redOffset = ro;
    greenOffset = go;
    blueOffset = bo;
    alphaOffset = ao;
}

void ColorTransform::copyFrom(const ColorTransform& o) {
    construct(o.redMultiplier, o.greenMultiplier, o.blueMultiplier, o.alphaMultiplier, o.redOffset,
              o.greenOffset, o.blueOffset, o.alphaOffset);
}

Ref<ColorTransform> ColorTransform::clone() const {
    auto ct = make<ColorTransform>();
    ct->copyFrom(*this);
    return ct;
}

// Offsets go first because they need this transform's multipliers before those are changed. With
// multiplier 0.5 and offset 10 here, and 2 and 20 in s, the result is multiplier 1 and offset 20:
// a channel of 100 gives 120, as 220 × 0.5 + 10 does.
void ColorTransform::concat(const ColorTransform& s) {
    redOffset = s.redOffset * redMultiplier + redOffset;
    greenOffset = s.greenOffset * greenMultiplier + greenOffset;
    blueOffset = s.blueOffset * blueMultiplier + blueOffset;
    alphaOffset = s.alphaOffset * alphaMultiplier + alphaOffset;
    redMultiplier *= s.redMultiplier;
    greenMultiplier *= s.greenMultiplier;
    blueMultiplier *= s.blueMultiplier;
    alphaMultiplier *= s.alphaMultiplier;
}

// Clamping before the mask makes 300 give 255 instead of wrapping to 44; a negative offset keeps
// its low byte, so -1 gives 255.
static uint32_t offsetByte(Float v) {
    Int i = rt::floatToInt(v);
    return static_cast<uint32_t>(std::clamp(i, -255, 255)) & 0xff;
}

uint32_t ColorTransform::get_color() const {
    return (offsetByte(redOffset) << 16) | (offsetByte(greenOffset) << 8) | offsetByte(blueOffset);
}

// The alpha multiplier and offset stay as they were, so a shape painted this way keeps its
// transparency.
uint32_t ColorTransform::set_color(uint32_t rgb) {
    redMultiplier = greenMultiplier = blueMultiplier = 0;
    redOffset = (rgb >> 16) & 0xff;
    greenOffset = (rgb >> 8) & 0xff;
    blueOffset = rgb & 0xff;
    return rgb;
}

bool ColorTransform::isIdentity() const {
    return alphaMultiplier == 1 && !hasColor();
}

bool ColorTransform::hasColor() const {
    return redMultiplier != 1 || greenMultiplier != 1 || blueMultiplier != 1 || redOffset != 0 ||
           greenOffset != 0 || blueOffset != 0 || alphaOffset != 0;
}

static uint32_t channel(uint32_t v, Float m, Float o) {
    Float r = v * m + o;
    // Written as a negation so that NaN also gives 0 and never reaches the cast, which drops the
    // fraction.
    if (!(r > 0)) return 0;
    if (r >= 255) return 255;
    return static_cast<uint32_t>(r);
}

uint32_t ColorTransform::apply(uint32_t p) const {
    uint32_t a = channel(p >> 24, alphaMultiplier, alphaOffset);
    uint32_t r = channel((p >> 16) & 0xff, redMultiplier, redOffset);
    uint32_t g = channel((p >> 8) & 0xff, greenMultiplier, greenOffset);
    uint32_t b = channel(p & 0xff, blueMultiplier, blueOffset);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace display
