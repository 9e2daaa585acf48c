/*
 * Turns floating-point rectangles into whole-pixel boxes and clips one box by another.
 */
#include "platform/display/PixelRect.h"

#include <algorithm>

namespace display {

PixelRect PixelRect::of(const Rectangle& r) {
    PixelRect out;
    out.x0 = rt::clampToInt(r.x);
    out.y0 = rt::clampToInt(r.y);
    out.x1 = out.x0 + rt::clampToInt(r.width);
    out.y1 = out.y0 + rt::clampToInt(r.height);
    return out;
}

PixelRect PixelRect::intersect(const PixelRect& other) const {
    // Boxes that do not meet give crossed or equal edges, which empty() reports.
    return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
}

} // namespace display
