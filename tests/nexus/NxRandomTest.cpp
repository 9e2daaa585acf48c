#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

#include "nexus/NxG.h"
#include "nexus/math/NxRandom.h"

namespace {

constexpr std::uint64_t M = 2147483647;

std::uint64_t powMod(std::uint64_t base, std::uint64_t exp) {
    std::uint64_t result = 1;
    for (base %= M; exp; exp >>= 1, base = base * base % M)
        if (exp & 1) result = result * base % M;
    return result;
}

// A generator whose next step lands on `target` (1 .. M - 1).
Ref<NxRandom> steppingTo(std::uint64_t target) {
    const std::uint64_t inverse = powMod(48271, M - 2);
    return make<NxRandom>(static_cast<Int>(target * inverse % M));
}

ArrayRef<Int> ints(std::vector<Int> v) {
    return rt::newArray(std::move(v));
}
ArrayRef<Float> floats(std::vector<Float> v) {
    return rt::newArray(std::move(v));
}

} // namespace

TEST(NxRandom, SeedOneSequence) {
    auto r = make<NxRandom>(1);
    EXPECT_EQ(r->int_(), 48271);
    EXPECT_EQ(r->int_(), 182605794);
    EXPECT_EQ(r->internalSeed, 182605794.0);
    EXPECT_EQ(r->initialSeed, 1);
    EXPECT_EQ(make<NxRandom>(1)->float_(), 48271.0 / 2147483647.0);
}

TEST(NxRandom, SeedsAreHeldToBounds) {
    const std::pair<Int, Int> cases[] = {
        {0, 1}, {-5, 1}, {INT_MIN, 1}, {1, 1}, {2147483646, 2147483646}, {2147483647, 2147483646}, {77, 77},
    };
    for (auto [seed, expected] : cases) {
        auto r = make<NxRandom>(seed);
        EXPECT_EQ(r->initialSeed, expected) << seed;
        EXPECT_EQ(r->internalSeed, expected) << seed;
    }
    for (auto r : {make<NxRandom>(), NxG::random}) {
        EXPECT_GE(r->initialSeed, 1);
        EXPECT_LE(r->initialSeed, 2147483646);
        EXPECT_GE(r->internalSeed, 1);
        EXPECT_LE(r->internalSeed, 2147483646);
    }
    // The shared generator has moved on from its seed if an earlier test drew from it.
    auto fresh = make<NxRandom>();
    EXPECT_EQ(fresh->internalSeed, fresh->initialSeed);
}

// Seeds written by name, raw or through the setter, are held to the bounds as whole numbers, so
// the generator never converts NaN or an infinity to an Int.
TEST(NxRandom, SeedsWrittenByNameAreHeldToBounds) {
    const std::pair<Float, Float> cases[] = {
        {std::nan(""), 1},          {HUGE_VAL, 1}, {-HUGE_VAL, 1}, {0, 1}, {-5.5, 1}, {3e9, 1},
        {2147483647.0, 2147483646}, {77.9, 77},
    };
    auto written = [](const rt::Dynamic& value, bool raw) {
        auto r = make<NxRandom>(5);
        Ref<rt::Object> byName = r;
        if (raw)
            rt::Reflect::setField(byName, "internalSeed", value);
        else
            rt::Reflect::setProperty(byName, "internalSeed", value);
        return r;
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        for (bool raw : {false, true}) {
            auto r = written(value, raw);
            EXPECT_EQ(r->internalSeed, expected);
            const Int drawn = r->int_(1, 10);
            EXPECT_GE(drawn, 1);
            EXPECT_LE(drawn, 10);
        }
        auto r = make<NxRandom>(5);
        rt::Reflect::setField(r, "initialSeed", value);
        EXPECT_GE(r->initialSeed, 1);
        EXPECT_LE(r->initialSeed, 2147483646);
    }
    EXPECT_EQ(written("12", true)->internalSeed, 12);
    EXPECT_EQ(written(nullptr, true)->internalSeed, 1);

    auto r = make<NxRandom>(5);
    r->internalSeed = std::nan(""); // stored around the setter
    EXPECT_GE(r->int_(1, 10), 1);
    EXPECT_GE(r->internalSeed, 1);
}

TEST(NxRandom, EqualBoundsDoNotStep) {
    auto r = make<NxRandom>(42);
    EXPECT_EQ(r->int_(5, 5), 5);
    EXPECT_EQ(r->float_(2.5, 2.5), 2.5);
    EXPECT_EQ(r->float_(-3, -3, floats({-3})), -3);
    EXPECT_EQ(r->internalSeed, 42);
}

TEST(NxRandom, BothIntBoundsAreReachableAndFloatBoundsAreNot) {
    auto low = steppingTo(1);
    EXPECT_EQ(low->int_(0, 9), 0);
    auto high = steppingTo(M - 1);
    EXPECT_EQ(high->int_(0, 9), 9);
    EXPECT_GT(steppingTo(1)->float_(), 0.0);
    EXPECT_LT(steppingTo(M - 1)->float_(), 1.0);
    EXPECT_LT(steppingTo(M - 1)->float_(-4, 4), 4.0);
}

TEST(NxRandom, ReversedBoundsDrawTheSameAsOrdered) {
    auto a = make<NxRandom>(1234), b = make<NxRandom>(1234);
    auto c = make<NxRandom>(99), d = make<NxRandom>(99);
    std::set<Int> seen;
    for (int i = 0; i < 200; ++i) {
        const Int drawn = a->int_(3, 1);
        EXPECT_EQ(drawn, b->int_(1, 3));
        seen.insert(drawn);
        EXPECT_EQ(c->float_(3, 1), d->float_(1, 3));
    }
    EXPECT_EQ(seen, (std::set<Int>{1, 2, 3}));
}

TEST(NxRandom, ExcludedValuesAreDrawnAgain) {
    auto r = make<NxRandom>(5);
    for (int i = 0; i < 100; ++i) {
        const Float before = r->internalSeed;
        EXPECT_EQ(r->int_(0, 1, ints({0})), 1);
        EXPECT_NE(r->internalSeed, before);
    }
}

// Excludes covering every value of the range used to loop forever.
TEST(NxRandom, FullyExcludedRangesGiveTheLowerBound) {
    auto r = make<NxRandom>(7);
    EXPECT_EQ(r->int_(1, 3, ints({3, 2, 1})), 1);
    EXPECT_EQ(r->int_(3, 1, ints({1, 2, 2, 3, 9})), 1);
    EXPECT_EQ(r->int_(-1, 0, ints({0, -1})), -1);
    EXPECT_EQ(r->internalSeed, 7);
    // Not fully covered: a duplicate or an outside value does not fill the gap.
    EXPECT_EQ(r->int_(1, 3, ints({1, 1, 3, 4})), 2);

    // A range whose results round to excluded values only, and one whose width overflows.
    struct Case {
        Float min, max;
        std::vector<Float> excludes;
        Float expected;
    };
    const Case cases[] = {
        {0, DBL_TRUE_MIN, {0, DBL_TRUE_MIN}, 0},
        {DBL_TRUE_MIN, 0, {0, DBL_TRUE_MIN}, 0},
        {-DBL_MAX, DBL_MAX, {INFINITY}, -DBL_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r->float_(c.min, c.max, floats(c.excludes)), c.expected) << c.min;
}

TEST(NxRandom, RangesWiderThan31BitsStayInBounds) {
    auto r = make<NxRandom>(3);
    std::set<Int> seen;
    for (int i = 0; i < 200; ++i) {
        const Int v = r->int_(0, INT_MAX, ints({-1}));
        EXPECT_GE(v, 0);
        seen.insert(r->int_(INT_MIN, INT_MAX));
    }
    EXPECT_GT(seen.size(), 100u);
}

TEST(NxRandom, WeightedPick) {
    auto zero = make<NxRandom>(9);
    EXPECT_EQ(zero->weightedPick(floats({0, 0})), 0);
    EXPECT_EQ(zero->internalSeed, 9); // a total of 0 draws nothing

    // [1, 3]: the draw is u * 4, so index 1 once u reaches a quarter.
    struct Case {
        std::uint64_t next;
        Int expected;
    };
    const Case cases[] = {{1, 0}, {M / 4 - 1, 0}, {M / 4 + 1, 1}, {M / 2, 1}, {M - 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(steppingTo(c.next)->weightedPick(floats({1, 3})), c.expected) << c.next;
    // Zero weights are never picked while a positive one remains.
    for (const auto& c : cases)
        EXPECT_EQ(steppingTo(c.next)->weightedPick(floats({0, 2, 0})), 1) << c.next;
}

TEST(NxRandom, GetObject) {
    auto r = make<NxRandom>(11);
    auto letters = rt::newArray<rt::Dynamic>({"a", "b", "c"});
    EXPECT_TRUE(r->getObject(rt::newArray<rt::Dynamic>()).isNull());
    EXPECT_TRUE(r->getObject(ArrayRef<rt::Dynamic>()).isNull());
    EXPECT_EQ(r->internalSeed, 11);

    EXPECT_EQ(r->getObject(letters, nullptr, 5).toString(), "c"); // both indices clamp to 2
    EXPECT_EQ(r->getObject(letters, nullptr, -3, 0).toString(), "a");

    // Only the weights of the chosen slice count, and they are what _arrayFloatHelper keeps.
    auto four = rt::newArray<rt::Dynamic>({"w", "x", "y", "z"});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(r->getObject(four, floats({5, 0, 0, 1}), 3, 1).toString(), "z");
    EXPECT_EQ(*NxRandom::_arrayFloatHelper, (std::vector<Float>{0, 0, 1}));

    // Fewer weights than objects: the range ends at the last weight.
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(r->getObject(four, floats({1, 1})).toString(), "z");

    auto strings = rt::newArray<std::string>({"only"});
    EXPECT_EQ(r->getObject(strings), "only");
}

TEST(NxRandom, ReachableByName) {
    Ref<rt::Object> r = make<NxRandom>(1);
    EXPECT_EQ(rt::Reflect::callMethod(r, "int").asInt(), 48271);
    EXPECT_EQ(rt::Reflect::callMethod(r, "int", {4, 4}).asInt(), 4);
    EXPECT_EQ(rt::Reflect::callMethod(r, "float", {2.5, 2.5}).asFloat(), 2.5);
    EXPECT_EQ(rt::Reflect::getProperty(r, "internalSeed").asFloat(), 48271.0);
    EXPECT_EQ(rt::Reflect::getProperty(r, "initialSeed").asInt(), 1);
    auto created = rt::Reflect::create("nexus.math.NxRandom");
    ASSERT_TRUE(created);
    EXPECT_GE(rt::Reflect::getProperty(created, "initialSeed").asInt(), 1);

    // Null bounds and indexes take the defaults, as leaving them out does.
    EXPECT_EQ(rt::Reflect::callMethod(make<NxRandom>(1), "int", {rt::Dynamic(), rt::Dynamic()}).asInt(),
              48271);
    const rt::Dynamic letters = rt::Dynamic::array({"a", "b", "c"}), none;
    EXPECT_EQ(rt::Reflect::callMethod(r, "getObject", {letters, none, 5}).toString(), "c");
    EXPECT_EQ(rt::Reflect::callMethod(r, "getObject", {letters, none, none, 0}).toString(), "a");
    EXPECT_EQ(rt::Reflect::callMethod(r, "getObject", {letters, rt::Dynamic::array({0, 1, 0})}).toString(),
              "b");
    EXPECT_TRUE(rt::Reflect::callMethod(r, "getObject").isNull());
    EXPECT_EQ(rt::Reflect::callMethod(r, "weightedPick", {rt::Dynamic::array({0, 0, 2})}).asInt(), 2);
}
