#pragma once
// The engine's seeded pseudo-random generator: Park-Miller minimal standard with multiplier
// 48271. Its sequence is fully determined by its seed.

#include <algorithm>
#include <optional>
#include <vector>

#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxRandom : public rt::Object {
    RT_CLASS(NxRandom)

    // The slice of weights that getObject last drew from; null until the first call.
    static ArrayRef<Float> _arrayFloatHelper;

    // The seed the generator was started with, in 1 .. 2147483646.
    Int initialSeed = 1;
    // The current state: a whole number in 1 .. 2147483646. Written by name through
    // set_internalSeed, which holds it there.
    Float internalSeed = 1;

    // No seed: one from the platform's random source. Seeds are held to 1 .. 2147483646.
    void construct(std::optional<Int> seed = std::nullopt);

    // Any value, NaN and infinities included, becomes a whole number within the seed bounds.
    Float set_internalSeed(Float value);
    Int set_initialSeed(Int value);

    // A fresh seed from the platform's random source, already within the seed bounds.
    static Int platformSeed();

    // Both bounds inclusive; the order of min and max does not matter. Values listed in
    // excludes are drawn again. When excludes leave no value of the range, the lower bound
    // is returned without drawing.
    // (Named with a trailing underscore only because `int` and `float` are C++ keywords;
    // by name they are "int" and "float".)
    Int int_(Int min = 0, Int max = 2147483647, const ArrayRef<Int>& excludes = nullptr);

    // Strictly between min and max (up to rounding). Values listed in excludes are drawn
    // again, a bounded number of times; then the lower bound is returned.
    Float float_(Float min = 0, Float max = 1, const ArrayRef<Float>& excludes = nullptr);

    // An index of weights, each chosen with probability proportional to its weight; 0 when
    // no weight is positive.
    Int weightedPick(const ArrayRef<Float>& weights);

    // One element of objects[startIndex .. endIndex] chosen by weight (all 1 when weights is
    // null). Null (a default T) for an empty or null array.
    template <class T>
    T getObject(const ArrayRef<T>& objects, ArrayRef<Float> weights = nullptr, Int startIndex = 0,
                std::optional<Int> endIndex = std::nullopt);

private:
    // Advances the state once and returns it as a fraction in (0, 1).
    Float generate();
};

template <class T>
T NxRandom::getObject(const ArrayRef<T>& objects, ArrayRef<Float> weights, Int startIndex,
                      std::optional<Int> endIndex) {
    if (!objects || objects->empty()) return T();
    const Int last = static_cast<Int>(objects->size()) - 1;
    if (!weights) weights = rt::newArray(std::vector<Float>(objects->size(), 1.0));
    Int endAt = endIndex ? *endIndex : last;
    startIndex = std::clamp(startIndex, 0, last);
    endAt = std::clamp(endAt, 0, last);
    if (endAt < startIndex) std::swap(startIndex, endAt);
    const Int lastWeight = static_cast<Int>(weights->size()) - 1;
    if (endAt > lastWeight) endAt = lastWeight;

    std::vector<Float> slice;
    for (Int i = startIndex; i <= endAt; ++i)
        slice.push_back(i < static_cast<Int>(weights->size()) ? (*weights)[static_cast<size_t>(i)] : 0.0);
    _arrayFloatHelper = rt::newArray(std::move(slice));

    const size_t index =
        static_cast<size_t>(startIndex) + static_cast<size_t>(weightedPick(_arrayFloatHelper));
    return index < objects->size() ? (*objects)[index] : T();
}
