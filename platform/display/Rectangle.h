/*
 * Stores a corner and a size, and derives the right and bottom edges on demand, so moving the
 * corner moves the whole rectangle. Setters change it in place, while clone, intersection and
 * union return new objects.
 */
#pragma once
// An axis-aligned rectangle: top-left corner and size.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

class Rectangle : public rt::Object {
public:
    Float x = 0, y = 0, width = 0, height = 0;

    void construct(Float x = 0, Float y = 0, Float width = 0, Float height = 0) {
        setTo(x, y, width, height);
    }
    void setTo(Float nx, Float ny, Float nw, Float nh) {
        x = nx;
        y = ny;
        width = nw;
        height = nh;
    }
    void copyFrom(const Rectangle& o) { setTo(o.x, o.y, o.width, o.height); }
    Ref<Rectangle> clone() const { return make<Rectangle>(x, y, width, height); }

    Float get_left() const { return x; }
    Float get_top() const { return y; }
    Float get_right() const { return x + width; }
    Float get_bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(Float px, Float py) const {
        // The left and top edges are inside, the right and bottom ones outside, so a point on the
        // border of two adjoining rectangles belongs to one, and an empty rectangle contains
        // nothing.
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool equals(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    // Empty (all zero) when they do not overlap.
    Ref<Rectangle> intersection(const Rectangle& o) const;
    // Builds a temporary rectangle on each call.
    bool intersects(const Rectangle& o) const { return !intersection(o)->isEmpty(); }
    // An empty rectangle adds nothing to the union.
    Ref<Rectangle> unionWith(const Rectangle& o) const;
    void offset(Float dx, Float dy) {
        x += dx;
        y += dy;
    }
    void inflate(Float dx, Float dy) {
        x -= dx;
        y -= dy;
        // Twice the amount, as both sides move: x 10 and width 20 inflated by 3 become 7 and 26.
        width += 2 * dx;
        height += 2 * dy;
    }
};

} // namespace display
