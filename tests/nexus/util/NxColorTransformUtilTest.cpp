/*
 * Checks the helpers that set a colour transform's multipliers and those that tell which parts of
 * it differ from the identity. The queries run from a table in which each row changes one field of
 * a fresh transform.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nexus/util/NxColorTransformUtil.h"

TEST(NxColorTransformUtil, SetMultipliersLeavesOffsets) {
    auto t = make<display::ColorTransform>(1, 1, 1, 1, 10, 20, 30, 40);
    // The transform is changed in place, and the one returned is the one passed in.
    EXPECT_EQ(NxColorTransformUtil::setMultipliers(t, 0.1, 0.2, 0.3, 0.4), t);
    EXPECT_EQ(t->redMultiplier, 0.1);
    EXPECT_EQ(t->greenMultiplier, 0.2);
    EXPECT_EQ(t->blueMultiplier, 0.3);
    EXPECT_EQ(t->alphaMultiplier, 0.4);
    EXPECT_EQ(t->redOffset, 10);
    EXPECT_EQ(t->alphaOffset, 40);
}

TEST(NxColorTransformUtil, Tests) {
    struct Case {
        const char* name;
        void (*change)(display::ColorTransform&);
        // The expected answers. An alpha multiplier counts in none of them and an alpha offset
        // only in the last. NaN is unequal to 1, so it counts as a changed multiplier.
        bool rgbMultipliers, rgbOffsets, rgbaOffsets;
    };
    const Case cases[] = {
        {"fresh", [](display::ColorTransform&) {}, false, false, false},
        {"alpha multiplier only", [](display::ColorTransform& t) { t.alphaMultiplier = 0.5; }, false, false,
         false},
        {"blue multiplier", [](display::ColorTransform& t) { t.blueMultiplier = 0; }, true, false, false},
        {"NaN multiplier", [](display::ColorTransform& t) { t.greenMultiplier = std::nan(""); }, true, false,
         false},
        {"alpha offset only", [](display::ColorTransform& t) { t.alphaOffset = 1; }, false, false, true},
        {"red offset", [](display::ColorTransform& t) { t.redOffset = -5; }, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = make<display::ColorTransform>();
        c.change(*t);
        EXPECT_EQ(NxColorTransformUtil::hasRGBMultipliers(t), c.rgbMultipliers);
        EXPECT_EQ(NxColorTransformUtil::hasRGBOffsets(t), c.rgbOffsets);
        EXPECT_EQ(NxColorTransformUtil::hasRGBAOffsets(t), c.rgbaOffsets);
    }
}
