/*
 * Checks how a game of fixed shape is fitted into a window: the resulting game size, scale, offset
 * and device size. Each onMeasure call works from the static initial size and zoom in NxG, which
 * GameSize sets up and puts back. One mode object handles a whole table of windows, so the tests
 * also show that nothing is carried over from the previous measurement.
 */
#include <gtest/gtest.h>

#include "nexus/NxG.h"
#include "nexus/system/scaleModes/RatioScaleMode.h"

namespace {

// A 1280 x 720 game at zoom 1, restored afterwards.
struct GameSize {
    // The member initialisers run before the constructor body, so they catch the old values before
    // they are overwritten. Width and height are saved too, because measuring writes them.
    Int w = NxG::width, h = NxG::height, iw = NxG::initialWidth, ih = NxG::initialHeight;
    Float zoom = NxG::initialZoom;
    GameSize(Float initialZoom = 1) {
        NxG::initialWidth = 1280;
        NxG::initialHeight = 720;
        NxG::initialZoom = initialZoom;
    }
    ~GameSize() {
        NxG::width = w, NxG::height = h, NxG::initialWidth = iw, NxG::initialHeight = ih;
        NxG::initialZoom = zoom;
    }
};

} // namespace

TEST(RatioScaleMode, FitsTheGameIntoTheWindow) {
    GameSize size;
    struct Case {
        Int w, h;
        bool fill;
        Float gameW, gameH, scaleX, scaleY, offsetX, offsetY;
    };
    // Sizes round down and offsets round up. For 1366 x 768 the width is 768 * 1280 / 720 =
    // 1365.33, so 1365, and the spare pixel's half becomes 1. For 1000 x 1000 the height is 562.5,
    // so 562, and the offset (1000 - 562) / 2 = 219. Filling instead gives a width of 1777, and
    // the offset -388.5 rounds up to -388, so both sides are cut off.
    const Case cases[] = {
        {1280, 720, false, 1280, 720, 1, 1, 0, 0},
        {1920, 1080, false, 1920, 1080, 1.5, 1.5, 0, 0},
        {1366, 768, false, 1365, 768, 1.06640625, 1.0666666666666667, 1, 0},
        {1000, 1000, false, 1000, 562, 0.78125, 0.7805555555555556, 0, 219},
        {1000, 1000, true, 1777, 1000, 1.38828125, 1.3888888888888888, -388, 0},
        // Exactly the game's shape fills the window with either fill setting.
        {1920, 1080, true, 1920, 1080, 1.5, 1.5, 0, 0},
        // A zero-area window measures as nothing; the next measurement restores it.
        {0, 0, false, 0, 0, 0, 0, 0, 0},
        {1280, 0, false, 0, 0, 0, 0, 640, 0},
        {1280, 720, false, 1280, 720, 1, 1, 0, 0},
    };
    auto mode = make<RatioScaleMode>();
    for (const Case& c : cases) {
        // The same mode object serves each row, so the zero-area rows followed by 1280 x 720 show
        // that a scale of 0 does not stick.
        mode->fillScreen = c.fill;
        mode->onMeasure(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.fill ? " fill" : ""));
        EXPECT_EQ(mode->gameSize->x, c.gameW);
        EXPECT_EQ(mode->gameSize->y, c.gameH);
        EXPECT_DOUBLE_EQ(mode->scale->x, c.scaleX);
        EXPECT_DOUBLE_EQ(mode->scale->y, c.scaleY);
        EXPECT_EQ(mode->offset->x, c.offsetX);
        EXPECT_EQ(mode->offset->y, c.offsetY);
        EXPECT_EQ(mode->deviceSize->x, c.w);
        EXPECT_EQ(NxG::width, 1280) << "the logical size is restored first";
    }
}

TEST(RatioScaleMode, AlignmentAndZoom) {
    // Only the scale depends on the zoom; the game's size in the window, and with it the margins,
    // stay as they are at zoom 1.
    GameSize size(2);
    auto mode = make<RatioScaleMode>();
    struct Case {
        NxHorizontalAlign h;
        NxVerticalAlign v;
        Float x, y;
    };
    // 1000 x 1000: the game is 1000 x 562, 438 pixels of margin.
    const Case cases[] = {{NxHorizontalAlign::LEFT, NxVerticalAlign::TOP, 0, 0},
                          {NxHorizontalAlign::RIGHT, NxVerticalAlign::BOTTOM, 0, 438},
                          {NxHorizontalAlign::CENTER, NxVerticalAlign::CENTER, 0, 219}};
    for (const Case& c : cases) {
        mode->horizontalAlign = c.h;
        mode->verticalAlign = c.v;
        // The alignment is read while measuring, so it has to be set before this call. The game
        // takes the full width, which is why x is 0 for each alignment.
        mode->onMeasure(1000, 1000);
        EXPECT_EQ(mode->offset->x, c.x);
        EXPECT_EQ(mode->offset->y, c.y);
    }
    EXPECT_DOUBLE_EQ(mode->scale->x, 0.78125 / 2) << "the initial zoom divides the scale";
    // A window one pixel wider than the letterboxed game puts the spare pixel on the left.
    mode->onMeasure(1281, 720);
    // Still centred from the last row: (1281 - 1280) / 2 = 0.5, rounded up to 1.
    EXPECT_EQ(mode->offset->x, 1);
}
