#pragma once
// The 2-D affine matrix under the engine's name.
//
// The display layer's Matrix is not in this tree yet: until it is, NxMatrix holds the six
// values itself. Rebase it on display::Matrix (forwarding the six values) when it lands.

#include "runtime/Reflect.h"

class NxMatrix : public rt::Object {
    RT_CLASS(NxMatrix)

    Float a = 1;
    Float b = 0;
    Float c = 0;
    Float d = 1;
    Float tx = 0;
    Float ty = 0;

    // Omitted values give the identity.
    void construct(Float a = 1, Float b = 0, Float c = 0, Float d = 1, Float tx = 0, Float ty = 0);
};
