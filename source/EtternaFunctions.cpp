/*
 * Turns a timing error into an accuracy weight, with a polynomial error function shaping the part
 * between full weight and zero.
 */
#include "source/EtternaFunctions.h"

#include <cmath>

Float EtternaFunctions::a1 = 0.254829592;
Float EtternaFunctions::a2 = -0.284496736;
Float EtternaFunctions::a3 = 1.421413741;
Float EtternaFunctions::a4 = -1.453152027;
Float EtternaFunctions::a5 = 1.061405429;
Float EtternaFunctions::p = 0.3275911;

Float EtternaFunctions::erf(Float x) {
    // The polynomial holds for x >= 0; negative input uses erf(-x) = -erf(x).
    const Float sign = x < 0 ? -1 : 1;
    x = std::fabs(x);
    const Float t = 1.0 / (1.0 + p * x);
    const Float y = 1.0 - (((((a5 * t + a4) * t) + a3) * t + a2) * t + a1) * t * std::exp(-x * x);
    return sign * y;
}

Float EtternaFunctions::wife3(Float maxms, Float ts) {
    constexpr Float maxPoints = 1.0;
    constexpr Float missWeight = -5.5;
    const Float ridic = 5 * ts;
    const Float maxBooWeight = 180 * ts;
    const Float tsPow = 0.75;
    const Float zero = 65 * std::pow(ts, tsPow);
    const Float dev = 22.7 * std::pow(ts, tsPow);

    if (maxms <= ridic) return maxPoints;
    if (maxms <= zero) return maxPoints * erf((zero - maxms) / dev);
    // A straight line down to the miss weight: with ts 1, 122.5 ms gives 57.5 * -5.5 / 115 =
    // -2.75.
    if (maxms <= maxBooWeight) return (maxms - zero) * missWeight / (maxBooWeight - zero);
    return missWeight;
}
