#pragma once
// Anything that BitmapData.draw can paint: bitmaps, display objects, text fields.

#include "platform/display/BlendMode.h"

namespace display {

class BitmapData;
class ColorTransform;
class Matrix;
class Rectangle;

class IBitmapDrawable {
public:
    virtual ~IBitmapDrawable() = default;
    // Paints this source into target. matrix maps source space to target pixels; colorTransform
    // may be null; clip (target pixels) may be null.
    virtual void drawInto(BitmapData& target, const Matrix& matrix, const ColorTransform* colorTransform,
                          BlendMode blendMode, const Rectangle* clip, bool smoothing) const = 0;
};

} // namespace display
