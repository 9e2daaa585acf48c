#include "nexus/math/NxRandom.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <set>

namespace {

constexpr Float MODULUS = 2147483647.0; // 2^31 - 1
constexpr Float MULTIPLIER = 48271.0;
constexpr Int SEED_MIN = 1;
constexpr Int SEED_MAX = 2147483646;

// An excluded float may make up the whole of a degenerate range (one whose width rounds to
// nothing or overflows); past this many draws we stop rather than spin forever.
constexpr int FLOAT_EXCLUDE_RETRIES = 1000;

Int boundSeed(Int seed) {
    return std::clamp(seed, SEED_MIN, SEED_MAX);
}

bool contains(const ArrayRef<Int>& list, Int value) {
    return std::find(list->begin(), list->end(), value) != list->end();
}

// True when every whole number in lo .. hi is listed.
bool coversRange(const std::vector<Int>& list, Int lo, Int hi) {
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    if (static_cast<std::int64_t>(list.size()) < span) return false;
    std::set<Int> inRange;
    for (Int v : list)
        if (v >= lo && v <= hi) inRange.insert(v);
    return static_cast<std::int64_t>(inRange.size()) == span;
}

} // namespace

ArrayRef<Float> NxRandom::_arrayFloatHelper;

void NxRandom::construct(std::optional<Int> seed) {
    const Int s = seed ? boundSeed(*seed) : platformSeed();
    internalSeed = s;
    initialSeed = s;
}

Float NxRandom::set_internalSeed(Float value) {
    return internalSeed = boundSeed(rt::floatToInt(value));
}

Int NxRandom::set_initialSeed(Int value) {
    return initialSeed = boundSeed(value);
}

Int NxRandom::platformSeed() {
    std::random_device device;
    const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32 | device()) >> 11;
    const Float fraction = static_cast<Float>(bits) * 0x1p-53; // [0, 1)
    return boundSeed(rt::floatToInt(fraction * MODULUS));
}

Float NxRandom::generate() {
    // A state stored by code around the setter (NaN, say) is brought back within bounds first.
    if (!(internalSeed >= SEED_MIN && internalSeed <= SEED_MAX)) set_internalSeed(internalSeed);
    // The product stays below 2^53, so the floating remainder is exact.
    internalSeed = std::fmod(internalSeed * MULTIPLIER, MODULUS);
    return internalSeed / MODULUS;
}

Int NxRandom::int_(Int min, Int max, const ArrayRef<Int>& excludes) {
    if (min == 0 && max == 2147483647 && !excludes) {
        generate();
        return rt::floatToInt(internalSeed);
    }
    if (min == max) return min;
    const Int lo = std::min(min, max);
    const Int hi = std::max(min, max);
    // Counted in 64 bits: a range wider than 2^31 values would wrap to a negative or zero
    // span in 32 bits and draw outside the bounds.
    const Float span = static_cast<Float>(static_cast<std::int64_t>(hi) - lo + 1);
    if (excludes && coversRange(*excludes, lo, hi)) return lo;
    for (;;) {
        const Int result = rt::floatToInt(std::floor(generate() * span + lo));
        if (!excludes || !contains(excludes, result)) return result;
    }
}

Float NxRandom::float_(Float min, Float max, const ArrayRef<Float>& excludes) {
    if (min == 0 && max == 1 && !excludes) return generate();
    if (min == max) return min;
    if (min > max) {
        const Float sum = min + max;
        max = sum - max;
        min = sum - max;
    }
    for (int attempt = 0;; ++attempt) {
        const Float result = generate() * (max - min) + min;
        if (!excludes || std::find(excludes->begin(), excludes->end(), result) == excludes->end())
            return result;
        if (attempt + 1 >= FLOAT_EXCLUDE_RETRIES) return min;
    }
}

Int NxRandom::weightedPick(const ArrayRef<Float>& weights) {
    if (!weights) return 0;
    Float total = 0;
    for (Float w : *weights)
        total += w;
    Float draw = float_(0, total);
    for (size_t i = 0; i < weights->size(); ++i) {
        if ((*weights)[i] > draw) return static_cast<Int>(i);
        draw -= (*weights)[i];
    }
    return 0;
}

RT_REFLECT(NxRandom, "nexus.math.NxRandom", rt::Object) {
    r.staticField("_arrayFloatHelper", &NxRandom::_arrayFloatHelper);
    // Raw writes too go through the setters: a seed outside the bounds would break the generator.
    r.computed(
        "initialSeed", [](NxRandom& g) { return g.initialSeed; }, &NxRandom::set_initialSeed);
    r.computed(
        "internalSeed", [](NxRandom& g) { return g.internalSeed; }, &NxRandom::set_internalSeed);
    r.method("int", &NxRandom::int_, rt::defaults(0, 2147483647, nullptr));
    r.method("float", &NxRandom::float_, rt::defaults(0, 1, nullptr));
    r.method("weightedPick", &NxRandom::weightedPick);
    // By name the objects are any values.
    r.method("getObject", &NxRandom::getObject<rt::Dynamic>, rt::defaults(nullptr, 0, std::nullopt));
    r.factory();
}
