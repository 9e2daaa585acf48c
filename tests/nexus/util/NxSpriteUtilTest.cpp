/*
 * Checks that the shared flash sprite exists and flashGfx is its graphics.
 */
#include <gtest/gtest.h>

#include "nexus/util/NxSpriteUtil.h"

TEST(NxSpriteUtil, ScratchSpriteAndItsGraphics) {
    ASSERT_NE(NxSpriteUtil::flashGfxSprite, nullptr);
    EXPECT_EQ(NxSpriteUtil::flashGfx, NxSpriteUtil::flashGfxSprite->graphics);
}
