#include "nexus/math/NxMatrix.h"

// The display framework's Matrix registers nothing by name, so its six values and
// operations are reached here, under the engine's class.
RT_REFLECT(NxMatrix, "nexus.math.NxMatrix", rt::Object) {
    r.field("a", &NxMatrix::a);
    r.field("b", &NxMatrix::b);
    r.field("c", &NxMatrix::c);
    r.field("d", &NxMatrix::d);
    r.field("tx", &NxMatrix::tx);
    r.field("ty", &NxMatrix::ty);
    r.method("identity", &NxMatrix::identity);
    r.method("translate", &NxMatrix::translate);
    r.method("scale", &NxMatrix::scale);
    r.method("rotate", &NxMatrix::rotate);
    r.method("invert", &NxMatrix::invert);
    r.method("setTo", &NxMatrix::setTo);
    r.method("createBox", &NxMatrix::createBox, rt::defaults(0, 0, 0));
    r.method("createGradientBox", &NxMatrix::createGradientBox, rt::defaults(0, 0, 0));
    r.method("isIdentity", &NxMatrix::isIdentity);
    r.factory();
}
