#pragma once
// A rectangle of whole pixels, x0 <= x < x1 and y0 <= y < y1, for clipping the software pixel
// operations. The edges are 64-bit, so a corner plus a size (each within the Int range) never
// overflows, whatever coordinates a caller passes.

#include <cstdint>

#include "platform/display/Rectangle.h"

namespace display {

struct PixelRect {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    // x, y, width and height each truncated toward zero; values past the Int range are
    // clamped to it and NaN counts as 0.
    static PixelRect of(const Rectangle& r);

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    PixelRect intersect(const PixelRect& other) const;
};

} // namespace display
