#include <gtest/gtest.h>

#include "platform/display/FPS.h"
#include "platform/display/Stage.h"

using namespace display;

TEST(FPS, CountsTheFrameEventsOfTheLastSecond) {
    auto fps = make<FPS>(10, 3, 0xFFFFFF);
    EXPECT_EQ(fps->x, 10);
    EXPECT_EQ(fps->y, 3);
    EXPECT_EQ(fps->get_textColor(), 0xFFFFFF);
    EXPECT_EQ(fps->getTextFormat()->color, 0xFFFFFF);
    // 120 frames a second for two seconds: the count settles at 120.
    for (int i = 0; i < 240; ++i)
        fps->frameAt(i * 1000 / 120);
    EXPECT_EQ(fps->currentFPS, 120);
    EXPECT_EQ(fps->get_text(), "FPS: 120");
    // Then 10 a second: after a second only those are left.
    for (int i = 1; i <= 10; ++i)
        fps->frameAt(2000 + i * 100);
    EXPECT_EQ(fps->currentFPS, 10);
    fps->set_textColor(0xFF0000);
    EXPECT_EQ(fps->getTextFormat()->color, 0xFF0000);

    // On a stage it counts the stage's frame events.
    auto stage = make<Stage>(100, 100);
    auto counted = make<FPS>();
    stage->addChild(counted);
    stage->onFrame();
    EXPECT_EQ(counted->currentFPS, 1);
}
