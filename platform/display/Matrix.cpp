/*
 * Composes and inverts affine matrices in place; rotation goes through concat, and results reach
 * the fields together through setTo.
 */
#include "platform/display/Matrix.h"

#include <cmath>

namespace display {

void Matrix::rotate(Float radians) {
    Float cs = std::cos(radians), sn = std::sin(radians);
    Matrix r;
    r.setTo(cs, sn, -sn, cs, 0, 0);
    concat(r);
}

void Matrix::concat(const Matrix& m) {
    // m may be this very matrix, so nothing is stored until the last old value is read.
    Float na = a * m.a + b * m.c;
    Float nb = a * m.b + b * m.d;
    Float nc = c * m.a + d * m.c;
    Float nd = c * m.b + d * m.d;
    Float ntx = tx * m.a + ty * m.c + m.tx;
    Float nty = tx * m.b + ty * m.d + m.ty;
    setTo(na, nb, nc, nd, ntx, nty);
}

void Matrix::invert() {
    Float det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
        setTo(0, 0, 0, 0, 0, 0);
        return;
    }
    Float na = d / det, nb = -b / det, nc = -c / det, nd = a / det;
    // The old translation goes through the inverted linear part and is negated, so (tx, ty) maps
    // back to the origin.
    Float ntx = -(na * tx + nc * ty);
    Float nty = -(nb * tx + nd * ty);
    // Nearly singular: the inverse does not fit in a double, so it is as unusable as none.
    for (Float v : {na, nb, nc, nd, ntx, nty})
        if (!std::isfinite(v)) {
            setTo(0, 0, 0, 0, 0, 0);
            return;
        }
    setTo(na, nb, nc, nd, ntx, nty);
}

void Matrix::createBox(Float scaleX, Float scaleY, Float rotation, Float ntx, Float nty) {
    Float cs = std::cos(rotation), sn = std::sin(rotation);
    setTo(scaleX * cs, scaleY * sn, -scaleX * sn, scaleY * cs, ntx, nty);
}

void Matrix::createGradientBox(Float width, Float height, Float rotation, Float ntx, Float nty) {
    // Width 200 at ntx 10, unrotated: -819.2 .. 819.2 shrinks to -100 .. 100, and centring at 110
    // gives 10 .. 210.
    createBox(width / 1638.4, height / 1638.4, rotation, ntx + width / 2, nty + height / 2);
}

} // namespace display
