#include "nexus/math/NxMath.h"

#include <cmath>

Float NxMath::roundDecimal(Float value, Int precision) {
    Float mult = 1;
    // Once infinite the multiplier stays so; stop there rather than spin on a huge precision.
    for (Int i = 0; i < precision && !std::isinf(mult); ++i)
        mult *= 10;
    return std::floor(value * mult + 0.5) / mult;
}

Int NxMath::maxAdd(Int value, Int amount, Int max, Int min) {
    const Int sum = rt::wrapAdd(value, amount);
    if (sum > max) return max;
    if (sum <= min) return min;
    return sum;
}

Float NxMath::remapToRange(Float value, Float start1, Float stop1, Float start2, Float stop2) {
    return ((stop2 - start2) / (stop1 - start1)) * (value - start1) + start2;
}
