/*
 * Checks gradients at two levels: the stops and matrix computed from a list of colours, and the
 * pixels of bitmaps drawn from them. The pixel tests read back a column or a few edge pixels and
 * compare bands, direction, blending and clipping, with tolerances where colours are interpolated.
 * The overlay test draws onto an existing bitmap instead and checks which pixels change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "nexus/util/NxGradient.h"

TEST(NxGradientTest, RatiosAndAlphas) {
    struct Case {
        size_t colors;
        std::vector<Int> ratio;
    };
    // The step is 255 divided by the gaps and cut to a whole number, and the last stop is fixed at
    // 255. Five colours give 255 / 4 = 63, so 63, 126, 189, then 255 and not 252. Fewer than two
    // colours still give two stops.
    const Case cases[] = {
        {0, {0, 255}}, {1, {0, 255}}, {2, {0, 255}}, {4, {0, 85, 170, 255}}, {5, {0, 63, 126, 189, 255}},
    };
    for (const Case& c : cases) {
        std::vector<NxColor> colors(c.colors, NxColor(0xff000000u));
        EXPECT_EQ(NxGradient::createGradientMatrix(10, 10, colors).ratio, c.ratio) << c.colors << " colours";
    }
    const auto g = NxGradient::createGradientMatrix(10, 10, {NxColor(0xff0000ffu), NxColor(0x00ffffffu)});
    // Alpha comes from the top byte of each colour, scaled to 0 to 1.
    EXPECT_EQ(g.alpha, (std::vector<Float>{1.0, 0.0}));
    EXPECT_EQ(NxGradient::createGradientMatrix(10, 10, {NxColor(0x80000000u)}).alpha[0], 0x80 / 255.0);
}

TEST(NxGradientTest, SizesOfTheBitmap) {
    // A width or height of zero is raised to one, so a bitmap still comes back.
    auto thin = NxGradient::createGradientBitmapData(0, 8, {NxColor(0xffff0000u), NxColor(0xff0000ffu)});
    EXPECT_EQ(thin->width, 1);
    EXPECT_EQ(thin->height, 8);
    auto flat = NxGradient::createGradientBitmapData(5, 0, {NxColor(0xffff0000u), NxColor(0xff0000ffu)});
    EXPECT_EQ(flat->height, 1);
}

namespace {

std::vector<uint32_t> column(const Ref<display::BitmapData>& b, Int x = 0) {
    std::vector<uint32_t> rows;
    for (Int y = 0; y < b->height; ++y)
        rows.push_back(b->getPixel32(x, y));
    return rows;
}

// Counts stretches of equal neighbours, not different colours: A A B A gives 3. An empty list
// gives 0.
size_t distinctRuns(const std::vector<uint32_t>& rows) {
    size_t runs = rows.empty() ? 0 : 1;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] != rows[i - 1]) ++runs;
    return runs;
}

} // namespace

TEST(NxGradientTest, ChunksMakeBands) {
    const std::vector<NxColor> colors{NxColor(0xff000000u), NxColor(0xffffffffu)};
    auto smooth = NxGradient::createGradientBitmapData(2, 16, colors, 1);
    EXPECT_EQ(distinctRuns(column(smooth)), 16u);
    // Sixteen rows in chunks of four make four bands of one colour each.
    auto banded = NxGradient::createGradientBitmapData(2, 16, colors, 4);
    const auto rows = column(banded);
    EXPECT_EQ(distinctRuns(rows), 4u);
    // Integer division finds the top row of a band: row 7 is compared with row 7 / 4 * 4 = 4.
    for (Int y = 0; y < 16; ++y)
        EXPECT_EQ(rows[static_cast<size_t>(y)], rows[static_cast<size_t>(y / 4 * 4)]) << y;
}

TEST(NxGradientTest, WithoutInterpolateTheBlendIsInLinearLight) {
    const std::vector<NxColor> colors{NxColor(0xff000000u), NxColor(0xffffffffu)};
    auto plain = column(NxGradient::createGradientBitmapData(1, 64, colors, 1, 90, true));
    auto linear = column(NxGradient::createGradientBitmapData(1, 64, colors, 1, 90, false));
    // The lowest byte is blue, which stands for all three channels because the colours are grey.
    auto grey = [](uint32_t p) { return static_cast<int>(p & 0xff); };
    // Half way between black and white: about 128 stored, about 188 in linear light.
    EXPECT_NEAR(grey(plain[32]), 128, 6);
    EXPECT_NEAR(grey(linear[32]), 188, 6);
    EXPECT_LT(grey(linear.front()), 40) << "still from black";
    EXPECT_GT(grey(linear.back()), 250) << "to white";
    for (size_t y = 1; y < linear.size(); ++y)
        EXPECT_GE(grey(linear[y]), grey(linear[y - 1])) << "still one way from stop to stop";
}

TEST(NxGradientTest, ChunkSizeZeroOrAboveTheHeightIsOne) {
    const std::vector<NxColor> colors{NxColor(0xff000000u), NxColor(0xffffffffu)};
    const auto reference = column(NxGradient::createGradientBitmapData(2, 8, colors, 1));
    // The last value is too large for a signed 32-bit integer, so a check made after converting to
    // one would see a negative chunk.
    for (std::uint32_t chunk : {0u, 9u, 4000000000u}) {
        auto b = NxGradient::createGradientBitmapData(2, 8, colors, chunk);
        ASSERT_EQ(b->height, 8) << chunk;
        EXPECT_EQ(column(b), reference) << chunk;
    }
    const auto m = NxGradient::createGradientMatrix(10, 8, colors, 0);
    EXPECT_TRUE(std::isfinite(m.matrix->d)) << "chunk 0 must not divide by zero";
}

TEST(NxGradientTest, RotationPlacesTheFirstColour) {
    const std::vector<NxColor> colors{NxColor(0xffff0000u), NxColor(0xff0000ffu)};
    // 90 runs from top to bottom, 270 from bottom to top and 0 from left to right, so the first
    // colour, red, is looked for at the top, bottom and left.
    auto down = NxGradient::createGradientBitmapData(4, 32, colors, 1, 90);
    auto up = NxGradient::createGradientBitmapData(4, 32, colors, 1, 270);
    auto right = NxGradient::createGradientBitmapData(32, 4, colors, 1, 0);
    // Red minus blue: 255 for the first colour and -255 for the second. The limit of 200 leaves
    // room for the blend already begun in an edge pixel.
    auto redness = [](uint32_t p) { return static_cast<int>((p >> 16) & 0xff) - static_cast<int>(p & 0xff); };
    EXPECT_GT(redness(down->getPixel32(1, 0)), 200);
    EXPECT_LT(redness(down->getPixel32(1, 31)), -200);
    EXPECT_LT(redness(up->getPixel32(1, 0)), -200);
    EXPECT_GT(redness(up->getPixel32(1, 31)), 200);
    EXPECT_GT(redness(right->getPixel32(0, 1)), 200);
    EXPECT_LT(redness(right->getPixel32(31, 1)), -200);
}

TEST(NxGradientTest, OverlayIsClippedToTheDestinationAndBlendsByAlpha) {
    auto dest = make<display::BitmapData>(4, 4, true, 0xff00ff00u);
    auto out =
        NxGradient::overlayGradientOnBitmapData(dest, 100, 100, {NxColor(0x00ffffffu), NxColor(0x00ffffffu)});
    // The gradient is drawn into the destination itself, which is also what is returned.
    EXPECT_EQ(out, dest);
    for (Int y = 0; y < 4; ++y)
        for (Int x = 0; x < 4; ++x)
            EXPECT_EQ(dest->getPixel32(x, y), 0xff00ff00u); // fully transparent gradient: untouched
    // Two pixels wide and placed at x = 1, the overlay covers columns 1 and 2 only; its 100 rows
    // are cut to the bitmap's four.
    NxGradient::overlayGradientOnBitmapData(dest, 2, 100, {NxColor(0xffff0000u), NxColor(0xffff0000u)}, 1, 0);
    EXPECT_EQ(dest->getPixel32(0, 0), 0xff00ff00u);
    EXPECT_EQ(dest->getPixel32(1, 3), 0xffff0000u);
    EXPECT_EQ(dest->getPixel32(2, 0), 0xffff0000u);
    EXPECT_EQ(dest->getPixel32(3, 0), 0xff00ff00u);
}
