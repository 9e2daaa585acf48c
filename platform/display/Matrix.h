#pragma once
// A 2D affine matrix (a, b, c, d, tx, ty) mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
// Operations post-multiply: m.rotate(r) applies the rotation after what m already does.

#include "platform/display/Point.h"

namespace display {

class Matrix : public rt::Object {
public:
    Float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void construct(Float a = 1, Float b = 0, Float c = 0, Float d = 1, Float tx = 0, Float ty = 0) {
        setTo(a, b, c, d, tx, ty);
    }
    void setTo(Float na, Float nb, Float nc, Float nd, Float ntx, Float nty) {
        a = na;
        b = nb;
        c = nc;
        d = nd;
        tx = ntx;
        ty = nty;
    }
    void copyFrom(const Matrix& m) { setTo(m.a, m.b, m.c, m.d, m.tx, m.ty); }
    Ref<Matrix> clone() const { return make<Matrix>(a, b, c, d, tx, ty); }

    void identity() { setTo(1, 0, 0, 1, 0, 0); }
    void translate(Float dx, Float dy) {
        tx += dx;
        ty += dy;
    }
    void scale(Float sx, Float sy) {
        a *= sx;
        c *= sx;
        tx *= sx;
        b *= sy;
        d *= sy;
        ty *= sy;
    }
    void rotate(Float radians);
    // This matrix followed by m.
    void concat(const Matrix& m);
    // A singular matrix, or one whose inverse does not fit in a double, becomes all zero.
    void invert();
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

    Ref<Point> transformPoint(const Point& p) const { return make<Point>(mapX(p.x, p.y), mapY(p.x, p.y)); }
    Ref<Point> deltaTransformPoint(const Point& p) const {
        return make<Point>(a * p.x + c * p.y, b * p.x + d * p.y);
    }
    Float mapX(Float x, Float y) const { return a * x + c * y + tx; }
    Float mapY(Float x, Float y) const { return b * x + d * y + ty; }

    // Scale, then rotate, then translate.
    void createBox(Float scaleX, Float scaleY, Float rotation = 0, Float tx = 0, Float ty = 0);
    // Maps the gradient square (-819.2 .. 819.2) onto a box of width × height at (tx, ty).
    void createGradientBox(Float width, Float height, Float rotation = 0, Float tx = 0, Float ty = 0);
};

} // namespace display
