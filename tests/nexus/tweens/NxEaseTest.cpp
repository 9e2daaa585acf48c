#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "nexus/tweens/NxEase.h"

namespace {

struct EaseCase {
    const char* name;
    NxEase::EaseFunction ease;
    std::array<Float, 5> expected; // at 0, 0.25, 0.5, 0.75, 1, worked out by hand
};

// The results at 0.5 are where the branch comparison (<= against <) decides; at 0 and 1 only
// expoInOut and elasticInOut miss the ends.
const EaseCase easeCases[] = {
    {"linear", NxEase::linear, {0, 0.25, 0.5, 0.75, 1}},
    {"quadOut", NxEase::quadOut, {0, 0.4375, 0.75, 0.9375, 1}},
    {"quadInOut", NxEase::quadInOut, {0, 0.125, 0.5, 0.875, 1}},
    {"cubeIn", NxEase::cubeIn, {0, 0.015625, 0.125, 0.421875, 1}},
    {"cubeOut", NxEase::cubeOut, {0, 0.578125, 0.875, 0.984375, 1}},
    {"cubeInOut", NxEase::cubeInOut, {0, 0.0625, 0.5, 0.9375, 1}},
    {"quartInOut", NxEase::quartInOut, {0, 0.03125, 0.5, 0.96875, 1}},
    {"circIn", NxEase::circIn, {0, 1 - std::sqrt(0.9375), 1 - std::sqrt(0.75), 1 - std::sqrt(0.4375), 1}},
    {"circOut", NxEase::circOut, {0, std::sqrt(0.4375), std::sqrt(0.75), std::sqrt(0.9375), 1}},
    {"expoInOut", NxEase::expoInOut, {0.00048828125, 0.015625, 0.5, 0.984375, 0.99951171875}},
    {"elasticInOut", NxEase::elasticInOut, {0, -0.0625, 0.5, 1.0625, 1}},
    {"smoothStepIn", NxEase::smoothStepIn, {0, 0.0859375, 0.3125, 0.6328125, 1}},
    {"smoothStepOut", NxEase::smoothStepOut, {0, 0.3671875, 0.6875, 0.9140625, 1}},
    {"smoothStepInOut", NxEase::smoothStepInOut, {0, 0.15625, 0.5, 0.84375, 1}},
};

} // namespace

TEST(NxEaseTest, ValuesAtTheQuarters) {
    const Float at[] = {0, 0.25, 0.5, 0.75, 1};
    for (const EaseCase& c : easeCases) {
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at[i]));
            // sin and pow of the elastic ease round in the last bits (sin(-3 pi) is not 0).
            if (c.ease == NxEase::elasticInOut)
                EXPECT_NEAR(c.ease(at[i]), c.expected[i], 1e-15);
            else
                EXPECT_DOUBLE_EQ(c.ease(at[i]), c.expected[i]);
        }
    }
}

TEST(NxEaseTest, NothingIsClamped) {
    EXPECT_EQ(NxEase::ELASTIC_PERIOD, 0.4);
    // Out of their domain the circle eases give NaN; the tween's exact end value covers them.
    EXPECT_TRUE(std::isnan(NxEase::circIn(1.5)));
    EXPECT_TRUE(std::isnan(NxEase::circOut(-0.5)));
    EXPECT_DOUBLE_EQ(NxEase::quadOut(2), 0);
    EXPECT_DOUBLE_EQ(NxEase::cubeIn(-1), -1);
}

TEST(NxEaseTest, FunctionValuesForOptionRecords) {
    rt::Dynamic value = NxEase::value(NxEase::cubeIn);
    ASSERT_TRUE(value.isFunction());
    EXPECT_TRUE(value.sameReference(NxEase::value(NxEase::cubeIn)));
    EXPECT_EQ(NxEase::find(value), &NxEase::cubeIn);
    EXPECT_DOUBLE_EQ(value.call({rt::Dynamic(0.5)}).toFloat(), 0.125);
    EXPECT_EQ(NxEase::find(rt::Dynamic::function([](const rt::Args&) { return rt::Dynamic(); })), nullptr);
    EXPECT_EQ(NxEase::find(rt::Dynamic(1.0)), nullptr);
}
