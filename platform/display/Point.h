/*
 * Holds a pair of coordinates that callers change in place or clone, and measures its length from
 * the origin.
 */
#pragma once
// A point in some coordinate space.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

class Point : public rt::Object {
public:
    Float x = 0, y = 0;

    void construct(Float x = 0, Float y = 0) {
        this->x = x;
        this->y = y;
    }
    void setTo(Float nx, Float ny) {
        x = nx;
        y = ny;
    }
    void copyFrom(const Point& other) { setTo(other.x, other.y); }
    Ref<Point> clone() const { return make<Point>(x, y); }
    Float get_length() const;
    // Exact, without tolerance: a NaN coordinate makes a point unequal even to itself.
    bool equals(const Point& other) const { return x == other.x && y == other.y; }
};

} // namespace display
