// Grid overlays: the cell pattern with and without alternation, clipped last cells, sizes
// that give nothing, and a translucent overlay over a sprite's own pixels.

#include <gtest/gtest.h>

#include "nexus/addons/display/NxGridOverlay.h"
#include "tests/nexus/SpriteFixture.h"

namespace {

constexpr uint32_t A = 0xff112233, B = 0xff445566;

class NxGridOverlayTest : public SpriteFixture {
protected:
    // The colour of each cell's top-left pixel, row by row, as letters.
    static std::string pattern(const display::BitmapData& bitmap, Int cellW, Int cellH) {
        std::string out;
        for (Int y = 0; y < bitmap.height; y += cellH) {
            if (!out.empty()) out += "/";
            for (Int x = 0; x < bitmap.width; x += cellW) {
                const uint32_t p = bitmap.getPixel32(x, y);
                out += p == A ? 'A' : p == B ? 'B' : '?';
            }
        }
        return out;
    }
};

TEST_F(NxGridOverlayTest, RowsAlternateIntoACheckerboardOrRepeatAsStripes) {
    struct Case {
        Int width, height;
        Bool alternate;
        const char* rows;
    } cases[] = {
        {20, 20, true, "AB/BA"},    {20, 20, false, "AB/AB"},  {30, 30, true, "ABA/BAB/ABA"},
        {30, 20, false, "ABA/ABA"}, {25, 20, true, "ABA/BAB"}, // the last column is 5 pixels wide
    };
    for (const Case& c : cases) {
        auto sprite = NxGridOverlay::create(10, 10, c.width, c.height, c.alternate, A, B);
        ASSERT_TRUE(sprite);
        sprites.push_back(sprite);
        const display::BitmapData& bitmap = *sprite->get_pixels();
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(pattern(bitmap, 10, 10), c.rows)
            << c.width << "x" << c.height << " alternate " << c.alternate;
        EXPECT_TRUE(sprite->dirty);
    }
    // The clipped column is filled to the bitmap's edge.
    auto clipped = NxGridOverlay::create(10, 10, 25, 20, true, A, B);
    sprites.push_back(clipped);
    EXPECT_EQ(clipped->get_pixels()->getPixel32(24, 0), A);
    EXPECT_EQ(clipped->get_pixels()->getPixel32(24, 19), B);
}

TEST_F(NxGridOverlayTest, AreasSmallerThanACellAndEmptyCellsGiveNothing) {
    auto target = make<NxSprite>();
    target->makeGraphic(20, 20, NxColor(0xff000000u), true);
    sprites.push_back(target);
    struct Case {
        Int cellW, cellH, width, height;
    } cases[] = {{10, 10, 9, 20}, {10, 10, 20, 9}, {0, 10, 20, 20}, {10, 0, 20, 20}, {-5, 10, 20, 20}};
    for (const Case& c : cases) {
        EXPECT_FALSE(NxGridOverlay::create(c.cellW, c.cellH, c.width, c.height)) << c.cellW << "x" << c.cellH;
        EXPECT_FALSE(NxGridOverlay::overlay(target, c.cellW, c.cellH, c.width, c.height));
        EXPECT_EQ(target->get_pixels()->getPixel32(0, 0), 0xff000000u);
    }
}

TEST_F(NxGridOverlayTest, OverlayCoversTheGameWidthAndLetsThePixelsBelowShow) {
    auto target = make<NxSprite>();
    target->makeGraphic(30, 10, NxColor(0xff000000u), true);
    sprites.push_back(target);
    target->dirty = false;
    // Width -1 is the game's width: far wider than the sprite, clipped by the copy.
    EXPECT_EQ(NxGridOverlay::overlay(target, 10, 10, -1, 10), target);
    EXPECT_FALSE(target->dirty);
    const display::BitmapData& pixels = *target->get_pixels();
    // 0x88 of each grey over black.
    const uint32_t first = pixels.getPixel32(0, 0), second = pixels.getPixel32(10, 0);
    EXPECT_EQ(first >> 24, 0xffu);
    EXPECT_NEAR(static_cast<int>((first >> 16) & 0xff), 0xe7 * 0x88 / 0xff, 1);
    EXPECT_NEAR(static_cast<int>((second >> 16) & 0xff), 0xd9 * 0x88 / 0xff, 1);
    EXPECT_EQ(pixels.getPixel32(20, 0), first);
    // A full-height default overlay needs a game-sized area: the small sprite still takes it.
    EXPECT_EQ(NxGridOverlay::overlay(target, 10, 10), target);
}

} // namespace
