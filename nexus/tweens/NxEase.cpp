/*
 * Holds the easing formulas and a table that pairs each of them with one shared function value.
 * Tween options carry an ease as a dynamic value: value() hands out the table's entry, and find()
 * recognises it by reference and returns the plain function, which spares the tween a dynamic
 * call.
 */
#include "nexus/tweens/NxEase.h"

#include <array>
#include <cmath>
#include <numbers>

Float NxEase::ELASTIC_PERIOD = 0.4;

Float NxEase::linear(Float t) {
    return t;
}

Float NxEase::quadOut(Float t) {
    return (t - 2) * (-t);
}

Float NxEase::quadInOut(Float t) {
    // Both halves meet at 0.5: 2 * 0.25 here, 1 - 2 * 0.25 below.
    if (t <= 0.5) return 2 * (t * t);
    Float u = t - 1;
    return 1 - 2 * (u * u);
}

Float NxEase::cubeIn(Float t) {
    return t * t * t;
}

Float NxEase::cubeOut(Float t) {
    Float u = t - 1;
    return u * u * u + 1;
}

Float NxEase::cubeInOut(Float t) {
    if (t <= 0.5) return t * t * t * 4;
    Float u = t - 1;
    return u * u * u * 4 + 1;
}

Float NxEase::quartInOut(Float t) {
    if (t <= 0.5) return t * t * t * t * 8;
    // Maps the second half to -1 .. 0: t = 0.75 gives u = -0.5 and a result of 0.96875.
    Float u = (t + t) - 2;
    return (1 - u * u * u * u) * 0.5 + 0.5;
}

Float NxEase::circIn(Float t) {
    // The root is NaN for t beyond 1 or below -1.
    return -(std::sqrt(1 - t * t) - 1);
}

Float NxEase::circOut(Float t) {
    Float u = t - 1;
    return std::sqrt(1 - u * u);
}

Float NxEase::expoInOut(Float t) {
    // The ends are not exact: t = 0 gives about 0.0005 and t = 1 about 0.9995. NxTween::update
    // therefore sets the final scale itself.
    if (t < 0.5) return std::pow(2.0, (t + t - 1) * 10) * 0.5;
    return (2 - std::pow(2.0, (t + t - 1) * -10)) * 0.5;
}

Float NxEase::elasticInOut(Float t) {
    Float p = ELASTIC_PERIOD;
    Float u = t - 0.5;
    // At t = 0.5 the sine is -1, so both branches give 0.5 and the curve has no jump.
    Float s = std::sin((u - p * 0.25) * (std::numbers::pi * 2) / p);
    if (t < 0.5) return s * std::pow(2.0, u * 10) * -0.5;
    return s * std::pow(2.0, u * -10) * 0.5 + 1;
}

Float NxEase::smoothStepIn(Float t) {
    Float x = t * 0.5;
    // Stretches the first half of the smooth step to the full range: t = 1 gives x = 0.5 and a
    // result of 1.
    return (3 - (x + x)) * (x * x) * 2;
}

Float NxEase::smoothStepOut(Float t) {
    Float x = t * 0.5 + 0.5;
    return (3 - (x + x)) * (x * x) * 2 - 1;
}

Float NxEase::smoothStepInOut(Float t) {
    return (3 - (t + t)) * (t * t);
}

namespace {
struct EaseValue {
    NxEase::EaseFunction ease;
    rt::Dynamic value;
};

rt::Dynamic wrap(NxEase::EaseFunction ease) {
    return rt::Dynamic::function(
        [ease](const rt::Args& args) { return rt::Dynamic(ease(args.empty() ? 0.0 : args[0].toFloat())); });
}

// Built once, at first use. The wrappers must stay the same objects, since find() compares
// references; a function missing from the list gets a new wrapper at every value() call, which
// find() does not recognise.
const std::array<EaseValue, 14>& values() {
    static const std::array<EaseValue, 14> table = [] {
        const NxEase::EaseFunction all[] = {
            NxEase::linear,        NxEase::quadOut,        NxEase::quadInOut,    NxEase::cubeIn,
            NxEase::cubeOut,       NxEase::cubeInOut,      NxEase::quartInOut,   NxEase::circIn,
            NxEase::circOut,       NxEase::expoInOut,      NxEase::elasticInOut, NxEase::smoothStepIn,
            NxEase::smoothStepOut, NxEase::smoothStepInOut};
        std::array<EaseValue, 14> built;
        for (size_t i = 0; i < built.size(); ++i)
            built[i] = {all[i], wrap(all[i])};
        return built;
    }();
    return table;
}
} // namespace

rt::Dynamic NxEase::value(EaseFunction ease) {
    if (!ease) return rt::Dynamic();
    for (const EaseValue& entry : values())
        if (entry.ease == ease) return entry.value;
    return wrap(ease);
}

NxEase::EaseFunction NxEase::find(const rt::Dynamic& value) {
    if (!value.isFunction()) return nullptr;
    for (const EaseValue& entry : values())
        if (entry.value.sameReference(value)) return entry.ease;
    return nullptr;
}
