#pragma once
// Per-channel colour change: channel × multiplier + offset (offsets in -255 .. 255).

#include <cstdint>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

class ColorTransform : public rt::Object {
public:
    Float redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    Float redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    void construct(Float redMultiplier = 1, Float greenMultiplier = 1, Float blueMultiplier = 1,
                   Float alphaMultiplier = 1, Float redOffset = 0, Float greenOffset = 0,
                   Float blueOffset = 0, Float alphaOffset = 0);
    void copyFrom(const ColorTransform& o);
    Ref<ColorTransform> clone() const;

    // The result applies `second` first, then what this transform did before.
    void concat(const ColorTransform& second);

    // The RGB offsets as one colour; setting it zeroes the RGB multipliers.
    uint32_t get_color() const;
    uint32_t set_color(uint32_t rgb);

    bool isIdentity() const;
    // True when anything but the alpha multiplier differs from the identity.
    bool hasColor() const;

    // One unpremultiplied ARGB pixel through the transform, clamped to 0..255.
    uint32_t apply(uint32_t argb) const;
};

} // namespace display
