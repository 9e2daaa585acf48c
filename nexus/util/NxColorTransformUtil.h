#pragma once
// Helpers on the display framework's ColorTransform, with which sprites and cameras tint
// what they draw. The transform must not be null.

#include "platform/display/ColorTransform.h"

class NxColorTransformUtil {
public:
    // Writes the red, green, blue and alpha multipliers in that order; offsets stay.
    static const Ref<display::ColorTransform>& setMultipliers(const Ref<display::ColorTransform>& transform,
                                                              Float red, Float green, Float blue,
                                                              Float alpha);

    // Any of the red, green, blue multipliers other than 1 (NaN counts); alpha is left out.
    static Bool hasRGBMultipliers(const Ref<display::ColorTransform>& transform);
    // Any of the red, green, blue offsets other than 0.
    static Bool hasRGBOffsets(const Ref<display::ColorTransform>& transform);
    // The same with the alpha offset as well.
    static Bool hasRGBAOffsets(const Ref<display::ColorTransform>& transform);
};
