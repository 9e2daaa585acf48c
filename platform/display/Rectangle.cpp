/*
 * Computes the overlap and the bounding box of two rectangles as new objects, leaving both
 * operands unchanged.
 */
#include "platform/display/Rectangle.h"

#include <algorithm>

namespace display {

Ref<Rectangle> Rectangle::intersection(const Rectangle& o) const {
    Float l = std::max(x, o.x), t = std::max(y, o.y);
    Float r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
    // Rectangles that only share an edge count as not overlapping.
    if (r <= l || b <= t) return make<Rectangle>();
    return make<Rectangle>(l, t, r - l, b - t);
}

Ref<Rectangle> Rectangle::unionWith(const Rectangle& o) const {
    // Without these checks an empty rectangle's position would still stretch the result.
    if (isEmpty()) return o.clone();
    if (o.isEmpty()) return clone();
    Float l = std::min(x, o.x), t = std::min(y, o.y);
    Float r = std::max(x + width, o.x + o.width), b = std::max(y + height, o.y + o.height);
    return make<Rectangle>(l, t, r - l, b - t);
}

} // namespace display
