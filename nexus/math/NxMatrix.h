#pragma once
// The display framework's 2-D affine matrix under the engine's name, so that sprites,
// cameras and frames hold a matrix type of the engine. All arithmetic is the base's.

#include "platform/display/Matrix.h"
#include "runtime/Reflect.h"

class NxMatrix : public display::Matrix {
    RT_CLASS(NxMatrix)

    // Passed on unchanged: omitted values take the base's defaults (the identity).
    void construct(Float a = 1, Float b = 0, Float c = 0, Float d = 1, Float tx = 0, Float ty = 0) {
        display::Matrix::construct(a, b, c, d, tx, ty);
    }
};
