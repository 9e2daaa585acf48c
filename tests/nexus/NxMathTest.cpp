/*
 * Checks NxMath's decimal rounding, clamped addition and range mapping against expected results,
 * among them the edge cases: negative halves, integer wrap and an empty source range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "nexus/math/NxMath.h"

TEST(NxMath, RoundDecimalHalvesGoUp) {
    struct Case {
        Float value;
        Int precision;
        Float expected;
    };
    // A half goes towards positive infinity, so -1.25 becomes -1.2 and not -1.3; for 2.5 a
    // precision of -1 gives the same 3 as precision 0.
    const Case cases[] = {
        {1.25, 1, 1.3},     {-1.25, 1, -1.2},    {2.5, 0, 3},  {-2.5, 0, -2},
        {3.14159, 2, 3.14}, {1.23456, 3, 1.235}, {2.5, -1, 3}, {7.0, 3, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " @" << c.precision);
        EXPECT_EQ(NxMath::roundDecimal(c.value, c.precision), c.expected);
    }
    // A precision past what a double can hold must not spin through billions of steps.
    EXPECT_TRUE(std::isnan(NxMath::roundDecimal(1.5, INT_MAX)));
}

TEST(NxMath, MaxAddClampsBothWays) {
    struct Case {
        Int value, amount, max, min, expected;
    };
    const Case cases[] = {
        {8, 5, 10, 0, 10},      {2, -5, 10, 0, 0}, {2, -5, 10, -10, -3},
        {3, 4, 10, 0, 7},       {3, -3, 10, 0, 0}, // reaching min exactly gives min
        {INT_MAX, 1, 10, 0, 0},                    // the sum wraps to INT_MIN instead of overflowing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << "+" << c.amount);
        EXPECT_EQ(NxMath::maxAdd(c.value, c.amount, c.max, c.min), c.expected);
    }
    EXPECT_EQ(NxMath::maxAdd(2, -5, 10), 0); // min defaults to 0
}

TEST(NxMath, RemapToRange) {
    EXPECT_EQ(NxMath::remapToRange(5, 0, 10, 100, 200), 150);
    EXPECT_EQ(NxMath::remapToRange(5, 0, 10, 200, 100), 150);
    // The input is not clamped to its range: -5 lies half a range below 0, so it lands half a
    // range below 100.
    EXPECT_EQ(NxMath::remapToRange(-5, 0, 10, 100, 200), 50);
    // An empty source range divides by zero: 1/0 gives infinity here, 0/0 gives NaN below.
    EXPECT_TRUE(std::isinf(NxMath::remapToRange(3, 2, 2, 0, 1)));
    EXPECT_TRUE(std::isnan(NxMath::remapToRange(2, 2, 2, 0, 1)));
}
