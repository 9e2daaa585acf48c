#include "nexus/math/NxMatrix.h"

void NxMatrix::construct(Float a, Float b, Float c, Float d, Float tx, Float ty) {
    this->a = a;
    this->b = b;
    this->c = c;
    this->d = d;
    this->tx = tx;
    this->ty = ty;
}

RT_REFLECT(NxMatrix, "nexus.math.NxMatrix", rt::Object) {
    r.field("a", &NxMatrix::a);
    r.field("b", &NxMatrix::b);
    r.field("c", &NxMatrix::c);
    r.field("d", &NxMatrix::d);
    r.field("tx", &NxMatrix::tx);
    r.field("ty", &NxMatrix::ty);
    r.factory();
}
