/*
 * Checks bitmap pixels through reads and writes, fills, copies, colour changes, drawing, content
 * and opacity queries, and PNG input and output. Typically a test builds a small bitmap with the
 * helper, applies one operation and compares packed alpha, red, green, blue values read back;
 * table-driven tests trace the name of the row that fails. The later tests ask a question before
 * and after a change, so an answer kept from older pixels is caught, and compare large PNG files
 * decoded on a worker with the bitmap that wrote them. The file tests need the fixtures folder and
 * the device files /dev/zero and /dev/full.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "platform/display/Shape.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TempDir.h"

using namespace display;

namespace {

// The colour is packed as 0xAARRGGBB. Colour comes before transparency here, the reverse of the
// order passed to make, so that the flag can default to true.
Ref<BitmapData> filled(Int w, Int h, uint32_t color, bool transparent = true) {
    return make<BitmapData>(w, h, transparent, color);
}

} // namespace

// Both ends of the size range are refused by throwing: a width of 0 and a height one past
// MAX_SIZE. An opaque bitmap forces alpha to 0xff at construction and on later writes, so
// 0x00112233 reads back as 0xff112233 and 0x10abcdef as 0xffabcdef.
TEST(BitmapData, ConstructionRejectsBadSizesAndOpaqueIgnoresAlpha) {
    EXPECT_THROW(make<BitmapData>(0, 4), Error);
    EXPECT_THROW(make<BitmapData>(4, BitmapData::MAX_SIZE + 1), Error);
    auto opaque = filled(2, 2, 0x00112233, false);
    EXPECT_EQ(opaque->getPixel32(0, 0), 0xff112233u);
    opaque->setPixel32(1, 1, 0x10abcdef);
    EXPECT_EQ(opaque->getPixel32(1, 1), 0xffabcdefu);
}

TEST(BitmapData, PixelAccessOutsideIsHarmless) {
    auto bd = filled(3, 3, 0x80ff0000);
    EXPECT_EQ(bd->getPixel32(-1, 0), 0u);
    EXPECT_EQ(bd->getPixel32(3, 0), 0u);
    // A write that lands outside must leave the version alone as well as the pixels, since nothing
    // changed. The same starting value then serves to show that the write inside moves it.
    uint64_t v = bd->version();
    bd->setPixel32(5, 5, 0xffffffff);
    EXPECT_EQ(bd->version(), v);
    bd->setPixel(1, 1, 0x00ff00);
    EXPECT_EQ(bd->getPixel32(1, 1), 0x8000ff00u) << "setPixel keeps the alpha";
    EXPECT_EQ(bd->getPixel(1, 1), 0x00ff00u);
    EXPECT_GT(bd->version(), v);
}

TEST(BitmapData, FillRectClipsToBitmap) {
    auto bd = filled(4, 4, 0);
    // The rectangle spans x from -2 to 2 and y from 2 to 12, ends excluded. Clipped to 4 × 4, that
    // leaves columns 0 and 1 of rows 2 and 3.
    bd->fillRect(*make<Rectangle>(-2, 2, 4, 10), 0xff0000ff);
    for (Int y = 0; y < 4; ++y)
        for (Int x = 0; x < 4; ++x)
            EXPECT_EQ(bd->getPixel32(x, y), (x < 2 && y >= 2) ? 0xff0000ffu : 0u) << x << "," << y;
}

TEST(BitmapData, CopyPixelsReplaceVersusMerge) {
    struct Case {
        const char* name;
        uint32_t dest, source;
        bool merge;
        uint32_t want;
    };
    // In the blend case the source alpha 0x80 is 128 of 255, so red gives 255 × 128 / 255 = 128
    // (0x80), and blue keeps the remaining 127 (0x7f). The sum stays fully opaque because the
    // destination was. Colours are stored without alpha multiplied in, which is why the merge over
    // clear returns the source unchanged.
    std::vector<Case> cases = {
        {"replace takes the source alpha", 0xff0000ff, 0x80ff0000, false, 0x80ff0000},
        {"replace copies a transparent pixel", 0xff0000ff, 0x00000000, false, 0x00000000},
        {"merge blends half red over blue", 0xff0000ff, 0x80ff0000, true, 0xff80007f},
        {"merge keeps the destination under a clear pixel", 0xff0000ff, 0x00ff0000, true, 0xff0000ff},
        {"merge over clear gives the source", 0x00000000, 0x80ff0000, true, 0x80ff0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination is one pixel wider than the source and the copy goes to x 1, so pixel 0
        // shows whether anything is written outside the target area.
        auto dest = filled(2, 1, c.dest);
        auto src = filled(1, 1, c.source);
        dest->copyPixels(*src, *src->get_rect(), *make<Point>(1, 0), nullptr, nullptr, c.merge);
        EXPECT_EQ(dest->getPixel32(1, 0), c.want);
        EXPECT_EQ(dest->getPixel32(0, 0), c.dest) << "outside the copied area";
    }
}

TEST(BitmapData, CopyPixelsClipsBothSidesAndHandlesOverlap) {
    auto src = filled(4, 4, 0);
    // Each pixel carries its own position in the blue byte, row in the high digit and column in
    // the low one: 0x10 is column 0 of row 1. A wrong offset therefore shows which pixel was read
    // instead.
    for (Int y = 0; y < 4; ++y)
        for (Int x = 0; x < 4; ++x)
            src->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(y * 16 + x));
    auto dest = filled(3, 3, 0);
    // Source area partly before the source, destination partly before the destination.
    dest->copyPixels(*src, *make<Rectangle>(-1, 0, 4, 4), *make<Point>(-1, 1));
    // The source column at -1 does not exist, so the copy starts at source column 0, and the
    // destination moves by the same step from -1 to 0. Source (0, 0) thus lands on (0, 1), and
    // source (0, 1), worth 0x10, on (0, 2). Clipping one side without shifting the other would
    // pair the wrong pixels.
    EXPECT_EQ(dest->getPixel32(0, 1), 0xff000000u);
    EXPECT_EQ(dest->getPixel32(1, 1), 0xff000001u);
    EXPECT_EQ(dest->getPixel32(0, 2), 0xff000010u);
    EXPECT_EQ(dest->getPixel32(0, 0), 0u);

    // Shifting a row within one bitmap reads the pixels as they were.
    src->copyPixels(*src, *make<Rectangle>(0, 0, 3, 1), *make<Point>(1, 0));
    // The row held 0, 1, 2, 3 and becomes 0, 0, 1, 2. Copying left to right in place would read
    // pixels already overwritten and give 0 in all four.
    EXPECT_EQ(src->getPixel32(1, 0), 0xff000000u);
    EXPECT_EQ(src->getPixel32(2, 0), 0xff000001u);
    EXPECT_EQ(src->getPixel32(3, 0), 0xff000002u);
}

TEST(BitmapData, CopyPixelsAlphaBitmapScalesSourceAlpha) {
    auto dest = filled(1, 1, 0);
    auto src = filled(1, 1, 0xff00ff00);
    auto mask = filled(1, 1, 0x80000000);
    // Only the alpha of the mask counts: its colour is black, yet the green stays 0xff. The
    // result's alpha is 255 × 128 / 255 = 128, or 0x80.
    dest->copyPixels(*src, *src->get_rect(), *make<Point>(0, 0), mask.get(), nullptr, false);
    EXPECT_EQ(dest->getPixel32(0, 0), 0x8000ff00u);
}

TEST(BitmapData, ColorTransformClamps) {
    struct Case {
        const char* name;
        ColorTransform ct;
        uint32_t in, want;
    };
    // The arguments are the four multipliers and then the four offsets, both in the order red,
    // green, blue, alpha, whereas the packed pixels put alpha first.
    auto ct = [](Float rm, Float gm, Float bm, Float am, Float ro, Float go, Float bo, Float ao) {
        ColorTransform c;
        c.construct(rm, gm, bm, am, ro, go, bo, ao);
        return c;
    };
    // The input is alpha 128, red 64, green 32, blue 16. Each channel is multiplied, then offset,
    // then held within 0 to 255: red 64 + 255 = 319 stops at 255, green 32 - 100 = -68 stops at 0,
    // red 64 × 4 = 256 and alpha 128 × 3 = 384 both stop at 255. Without the limits a channel
    // could wrap or spill into its neighbour.
    std::vector<Case> cases = {
        {"identity", ct(1, 1, 1, 1, 0, 0, 0, 0), 0x80402010, 0x80402010},
        {"offset past 255", ct(1, 1, 1, 1, 255, 0, 0, 0), 0x80402010, 0x80ff2010},
        {"negative offset stops at 0", ct(1, 1, 1, 1, 0, -100, 0, 0), 0x80402010, 0x80400010},
        {"multiplier above 1", ct(4, 1, 1, 3, 0, 0, 0, 0), 0x80402010, 0xffff2010},
        {"alpha offset", ct(1, 1, 1, 0, 0, 0, 0, 64), 0x80402010, 0x40402010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second pixel lies outside the transformed rectangle and must keep its input value.
        auto bd = filled(2, 1, c.in);
        bd->colorTransform(*make<Rectangle>(0, 0, 1, 1), c.ct);
        EXPECT_EQ(bd->getPixel32(0, 0), c.want);
        EXPECT_EQ(bd->getPixel32(1, 0), c.in);
    }
}

TEST(BitmapData, CopyChannelMovesOneChannel) {
    auto src = filled(1, 1, 0xff336699);
    auto dest = filled(1, 1, 0x80000000);
    // Destination channels combine as bit flags, so the one blue value 0x99 goes to both red and
    // alpha. Green and blue keep the destination's 0.
    dest->copyChannel(*src, *src->get_rect(), *make<Point>(0, 0), BitmapDataChannel::BLUE,
                      BitmapDataChannel::RED | BitmapDataChannel::ALPHA);
    EXPECT_EQ(dest->getPixel32(0, 0), 0x99990000u);
}

TEST(BitmapData, DrawThroughMatrixWithAndWithoutSmoothing) {
    // A 2 × 1 source: black, white; scaled up 4 times horizontally.
    auto src = filled(2, 1, 0xff000000);
    src->setPixel32(1, 0, 0xffffffff);
    Matrix m;
    m.scale(4, 1);

    auto nearest = filled(8, 1, 0);
    // Each target pixel samples at its centre mapped back through the matrix: pixel 3 at 3.5 / 4 =
    // 0.875 is still in the black texel, pixel 4 at 4.5 / 4 = 1.125 is in the white one.
    nearest->draw(*src, &m);
    std::vector<uint32_t> row;
    // The source is grey, so the lowest byte, blue, stands for the whole colour.
    for (Int x = 0; x < 8; ++x)
        row.push_back(nearest->getPixel32(x, 0) & 0xff);
    EXPECT_EQ(row, (std::vector<uint32_t>{0, 0, 0, 0, 255, 255, 255, 255}));

    auto smooth = filled(8, 1, 0);
    // Scaled by 4, the two texel centres fall at 2 and 6. Pixel 0, centred at 0.5, lies before the
    // first and pixel 7 after the last, so they take the edge colour; pixels 3 and 4 lie between
    // and must be mixed.
    smooth->draw(*src, &m, nullptr, std::nullopt, nullptr, true);
    row.clear();
    for (Int x = 0; x < 8; ++x)
        row.push_back(smooth->getPixel32(x, 0) & 0xff);
    // Edges hold their colour; between the two texel centres the colour ramps up.
    EXPECT_EQ(row.front(), 0u);
    EXPECT_EQ(row.back(), 255u);
    // Only the direction of the ramp is required, not exact values, so a change in rounding does
    // not break the test.
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_GE(row[i], row[i - 1]);
    EXPECT_GT(row[4], 0u);
    EXPECT_LT(row[3], 255u);
    EXPECT_NE(row[3], 0u);
}

TEST(BitmapData, DrawHonoursClipColorTransformAndBlend) {
    auto src = filled(4, 4, 0xff808080);
    auto dest = filled(4, 4, 0xff404040);
    // Keeps red and alpha and zeroes green and blue, so the source 0xff808080 acts as 0xff800000.
    // Adding that to 0xff404040 raises red to 0x40 + 0x80 = 0xc0 and leaves the other channels at
    // 0x40. Transforming after the blend instead would lose the destination's green and blue.
    ColorTransform red;
    red.construct(1, 0, 0, 1, 0, 0, 0, 0);
    Rectangle clip;
    clip.setTo(0, 0, 2, 4);
    dest->draw(*src, nullptr, &red, BlendMode::ADD, &clip);
    EXPECT_EQ(dest->getPixel32(0, 0), 0xffc04040u);
    EXPECT_EQ(dest->getPixel32(3, 0), 0xff404040u) << "outside the clip";
}

TEST(BitmapData, DrawShapeRastersItsGraphics) {
    auto shape = make<Shape>();
    shape->graphics->beginFill(0x00ff00);
    shape->graphics->drawRect(1, 1, 2, 2);
    shape->graphics->endFill();
    auto dest = filled(4, 4, 0);
    Matrix m;
    // The rectangle covers x 1 to 3 and y 1 to 3, ends excluded; the shift moves it to x 2 to 4.
    // The checks take two pixels inside, one just left of it and one just below.
    m.translate(1, 0);
    dest->draw(*shape, &m);
    EXPECT_EQ(dest->getPixel32(2, 1), 0xff00ff00u);
    EXPECT_EQ(dest->getPixel32(3, 2), 0xff00ff00u);
    EXPECT_EQ(dest->getPixel32(1, 1), 0u);
    EXPECT_EQ(dest->getPixel32(2, 3), 0u);
}

TEST(BitmapData, NearlySingularMatricesDrawNothing) {
    // The inverse of each overflows: there is no source position to sample.
    const std::array<Float, 6> matrices[] = {
        {1e-320, 0, 0, 1, 0, 0}, {1, 0, 0, 1e-320, 0, 0}, {1e-320, 0, 0, 1, 2.5, 1}, {0, 1e-320, 1, 0, 0, 0}};
    // In double precision 1e-320 is not zero, so comparing the determinant with zero would not
    // catch these matrices, yet its reciprocal of 1e320 is past the largest finite double, about
    // 1.8e308. The opaque source makes any stray sample visible.
    auto src = filled(4, 4, 0xffff0000);
    // Both sampling paths are run, since each has to turn a source position into a pixel index,
    // and an infinite or undefined position has no valid index.
    for (const auto& v : matrices)
        for (bool smoothing : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << v[0] << " " << v[1] << " " << v[4] << " smoothing " << smoothing);
            Matrix m;
            m.setTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            auto dest = filled(8, 8, 0);
            dest->draw(*src, &m, nullptr, std::nullopt, nullptr, smoothing);
            for (Int y = 0; y < 8; ++y)
                for (Int x = 0; x < 8; ++x)
                    ASSERT_EQ(dest->getPixel32(x, y), 0u) << x << "," << y;
        }
}

// Rectangles, points and offsets far outside the Int range: what lies outside the bitmap
// paints nothing, what covers it paints it, and no edge sum overflows.
TEST(BitmapData, FarCoordinatesClipWithoutOverflow) {
    auto src = filled(4, 4, 0xff00ff00);
    auto shape = make<Shape>();
    shape->graphics->beginFill(0x0000ff);
    shape->graphics->drawRect(0, 0, 4, 4);
    shape->graphics->endFill();
    auto rect = [](Float x, Float y, Float w, Float h) { return make<Rectangle>(x, y, w, h); };
    auto point = [](Float x, Float y) { return make<Point>(x, y); };
    auto moved = [](Float tx, Float ty) {
        Matrix m;
        m.translate(tx, ty);
        return m;
    };
    // The operations capture the sources and helpers above by reference and run inside this test.
    // Two kinds of large number are used: 2e9 fits in Int, but a rectangle at 2e9 of width 2e9 has
    // its right edge at 4e9, which does not; 3e9 does not fit to begin with.
    struct Case {
        const char* what;
        std::function<void(BitmapData&)> op;
        Int paintedRows; // rows 0 .. paintedRows - 1 are painted across, the rest stay transparent
    };
    const Case cases[] = {
        {"fill past the right edge", [&](BitmapData& d) { d.fillRect(*rect(2e9, 0, 2e9, 1), 0xffffffff); },
         0},
        {"fill beyond the Int range", [&](BitmapData& d) { d.fillRect(*rect(3e9, 0, 1, 1), 0xffffffff); }, 0},
        {"fill from far left across", [&](BitmapData& d) { d.fillRect(*rect(-2e9, 0, 4e9, 1), 0xffffffff); },
         1},
        {"fill of infinite size", [&](BitmapData& d) { d.fillRect(*rect(0, 0, INFINITY, 2), 0xffffffff); },
         2},
        {"colour transform far right",
         [&](BitmapData& d) {
             // Zero multipliers and full offsets would turn any pixel reached opaque white, so
             // even a clear target shows a wrong hit.
             d.colorTransform(*rect(2e9, 0, 2e9, 4), *make<ColorTransform>(0, 0, 0, 0, 255, 255, 255, 255));
         },
         0},
        {"copy from far left to far right",
         [&](BitmapData& d) { d.copyPixels(*src, *rect(-2e9, 0, 4, 4), *point(2e9, 0)); }, 0},
        {"copy from far right",
         [&](BitmapData& d) { d.copyPixels(*src, *rect(2e9, 0, 2e9, 4), *point(0, 0)); }, 0},
        {"copy with an alpha bitmap far away",
         [&](BitmapData& d) {
             // With the alpha bitmap's origin this far off, no copied pixel finds an alpha value
             // to match, so nothing may be painted although source and target overlap fully.
             auto p = point(-2e9, -2e9);
             d.copyPixels(*src, *rect(0, 0, 4, 4), *point(0, 0), src.get(), p.get());
         },
         0},
        {"copy a channel far right",
         [&](BitmapData& d) {
             d.copyChannel(*src, *rect(-2e9, 0, 2e9, 4), *point(2e9, 0), BitmapDataChannel::GREEN,
                           BitmapDataChannel::RED);
         },
         0},
        {"draw clipped far right",
         [&](BitmapData& d) {
             auto clip = rect(2e9, 0, 2e9, 4);
             d.draw(*src, nullptr, nullptr, std::nullopt, clip.get());
         },
         0},
        {"draw moved beyond the Int range",
         [&](BitmapData& d) {
             Matrix m = moved(3e9, 0);
             d.draw(*src, &m);
         },
         0},
        {"draw moved far left",
         [&](BitmapData& d) {
             Matrix m = moved(-3e9, -3e9);
             d.draw(*src, &m, nullptr, std::nullopt, nullptr, true);
         },
         0},
        {"shape clipped far right",
         [&](BitmapData& d) {
             auto clip = rect(2e9, 0, 2e9, 4);
             d.draw(*shape, nullptr, nullptr, std::nullopt, clip.get());
         },
         0},
        {"shape moved beyond the Int range",
         [&](BitmapData& d) {
             Matrix m = moved(3e9, 3e9);
             d.draw(*shape, &m);
         },
         0},
        {"shape clipped from far left across",
         [&](BitmapData& d) {
             // The clip runs from -2e9 to 2e9 and is one row high, so of the shape's four rows
             // only row 0 remains.
             auto clip = rect(-2e9, 0, 4e9, 1);
             d.draw(*shape, nullptr, nullptr, std::nullopt, clip.get());
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a clear bitmap, so a pixel with alpha above 0 can only come from
        // that case's operation.
        auto dest = filled(4, 4, 0);
        c.op(*dest);
        for (Int y = 0; y < 4; ++y)
            for (Int x = 0; x < 4; ++x)
                EXPECT_EQ(dest->getPixel32(x, y) >> 24 != 0, y < c.paintedRows) << x << "," << y;
    }
}

TEST(BitmapData, DrawingABitmapThatShowsTheTargetReadsThePixelsAsTheyWere) {
    auto bd = filled(4, 1, 0xff000000);
    bd->setPixel32(0, 0, 0xffffffff);
    // The view shows the same bitmap that is drawn into, so source and target share their pixels
    // although the source is passed as a display object.
    auto view = make<Bitmap>(bd);
    Matrix shift;
    shift.translate(1, 0);
    bd->draw(*view, &shift);
    // Without a copy the white pixel would smear along the whole row.
    EXPECT_EQ(bd->getPixel32(1, 0), 0xffffffffu);
    // This pixel tells the two behaviours apart: it must take the old black of pixel 1, not the
    // white just written there.
    EXPECT_EQ(bd->getPixel32(2, 0), 0xff000000u);
}

TEST(BitmapData, CloneIsIndependentAndDisposeIsSafeTwice) {
    auto bd = filled(2, 2, 0xff112233);
    auto copy = bd->clone();
    bd->setPixel32(0, 0, 0);
    EXPECT_EQ(copy->getPixel32(0, 0), 0xff112233u);
    bd->dispose();
    bd->dispose();
    EXPECT_TRUE(bd->disposed());
    // After disposal the size is 0 and reads give 0. The fill and the copy that follow therefore
    // find no pixels to work on, and the clone must keep its colour when the disposed bitmap is
    // the source.
    EXPECT_EQ(bd->width, 0);
    EXPECT_EQ(bd->getPixel32(0, 0), 0u);
    bd->fillRect(*make<Rectangle>(0, 0, 2, 2), 0xffffffff);
    copy->copyPixels(*bd, *make<Rectangle>(0, 0, 2, 2), *make<Point>(0, 0));
    EXPECT_EQ(copy->getPixel32(0, 0), 0xff112233u);
}

TEST(BitmapData, VersionMovesOnEveryChange) {
    auto bd = filled(2, 2, 0);
    auto other = filled(2, 2, 0xffffffff);
    std::vector<std::function<void()>> changes = {
        [&] { bd->setPixel32(0, 0, 1); },
        [&] { bd->fillRect(*make<Rectangle>(0, 0, 1, 1), 2); },
        [&] { bd->copyPixels(*other, *other->get_rect(), *make<Point>(0, 0)); },
        [&] { bd->colorTransform(*bd->get_rect(), ColorTransform()); },
        [&] { bd->draw(*other); },
    };
    // The changes run in order on one bitmap, so the version is read again before each step;
    // comparing with the first value would let a later change that forgets to move it pass.
    for (size_t i = 0; i < changes.size(); ++i) {
        uint64_t before = bd->version();
        changes[i]();
        EXPECT_GT(bd->version(), before) << "change " << i;
    }
}

// The box of the pixels that show (alpha above 0), as the renderer's callers trim draws to it:
// a pixel left out of it would vanish from the screen.
TEST(BitmapData, ContentBoundsHoldEveryShownPixelAndFollowChanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<Int, Int>> shown; // set to alpha 1 on a clear 40 × 30 bitmap
        PixelRect expected;
    };
    // The far edges x1 and y1 are one past the last pixel, so a single pixel at (39, 29) gives 39,
    // 29, 40, 30. The diagonal's columns 3 to 25 and rows 2 to 20 give 3, 2, 26, 21.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one corner", {{39, 29}}, {39, 29, 40, 30}},
        {"the other corner", {{0, 0}}, {0, 0, 1, 1}},
        {"a diagonal", {{3, 20}, {10, 2}, {25, 9}}, {3, 2, 26, 21}},
        // Only the rows above and below are read whole; the widest row comes last.
        {"widest at the bottom", {{5, 1}, {6, 2}, {0, 28}, {39, 28}}, {0, 1, 40, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clear but white: a search for nonzero pixels instead of nonzero alpha would report the
        // whole bitmap.
        auto bd = filled(40, 30, 0x00ffffff);
        for (auto [x, y] : c.shown)
            bd->setPixel32(x, y, 0x01000000);
        const PixelRect b = bd->contentBounds();
        // An empty box is checked only for being empty; its coordinates are not part of the
        // promise.
        if (c.shown.empty()) {
            EXPECT_TRUE(b.empty());
            continue;
        }
        EXPECT_EQ((std::array<int64_t, 4>{b.x0, b.y0, b.x1, b.y1}),
                  (std::array<int64_t, 4>{c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1}));
    }

    auto bd = filled(8, 8, 0);
    // The box is asked for before each change, so one remembered from the earlier pixels would
    // show up as a wrong answer below.
    EXPECT_TRUE(bd->contentBounds().empty());
    bd->setPixel32(4, 5, 0xff000000); // a change is seen at once
    EXPECT_EQ(bd->contentBounds().x0, 4);
    bd->fillRect(*bd->get_rect(), 0);
    EXPECT_TRUE(bd->contentBounds().empty());
    EXPECT_EQ(filled(5, 3, 0xff000000, false)->contentBounds().x1, 5) << "opaque: all of it";

    // A PNG large enough to decode on a worker gets its box there: the same box.
    auto big = filled(600, 400, 0);
    // The strip covers x 123 to 423 and y 45 to 47; the faint pixel in the last corner stretches
    // the box to 600, 400. Left and top come from one item and right and bottom from the other.
    big->fillRect(*make<Rectangle>(123, 45, 300, 2), 0x80ff0000);
    big->setPixel32(599, 399, 0x01000000);
    testsupport::TempDir temp;
    const std::string file = (temp.path() / "big.png").string();
    big->savePNG(file);
    const Ref<BitmapData> decoded = BitmapData::fromPNGFile(file);
    const PixelRect b = decoded->contentBounds();
    EXPECT_EQ((std::array<int64_t, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<int64_t, 4>{123, 45, 600, 400}));
    // Its cells too, the same as those of the pixels drawn; and a change is seen at once.
    const auto cellsOf = [](const display::ContentCells& cells) {
        std::vector<bool> shows;
        for (int64_t r = 0; r < cells.rows(); ++r)
            for (int64_t c = 0; c < cells.columns(); ++c)
                shows.push_back(cells.shows(c, r));
        return shows;
    };
    const std::vector<bool> drawn = cellsOf(big->contentCells());
    EXPECT_EQ(cellsOf(decoded->contentCells()), drawn);
    // The first cell is clear because the nearest shown pixel is at x 123, y 45. Asking now makes
    // sure the cells exist before the pixel at (5, 5) is written, so the next check fails if they
    // are not renewed.
    EXPECT_FALSE(decoded->contentCells().shows(0, 0));
    decoded->setPixel32(5, 5, 0xff000000);
    EXPECT_TRUE(decoded->contentCells().shows(0, 0));
}

// Whether a box is fully opaque, as the renderer asks before letting a draw hide what is under
// it: a single translucent pixel in the box must answer no, or whatever is under would vanish.
TEST(BitmapData, OpaqueOverAnswersNoForAnyTranslucentPixelOrBoxPastTheEdge) {
    // 60 × 20, opaque but for one translucent pixel at (40, 10), a clear column at x 20 and
    // a short opaque run (10 pixels) at the start of row 19, clear after it.
    auto bd = filled(60, 20, 0xff336699);
    // Alpha 0xfe is the closest to opaque that is still translucent, so a test with any tolerance
    // would miss it.
    bd->setPixel32(40, 10, 0xfe336699);
    bd->fillRect(*make<Rectangle>(20, 0, 1, 19), 0);
    bd->fillRect(*make<Rectangle>(10, 19, 50, 1), 0);
    struct Case {
        const char* what;
        PixelRect box;
        bool opaque;
    };
    // Far edges are excluded, so a box ending at x 40 does not hold the translucent pixel at 40. A
    // no is also given for the ten opaque pixels of row 19, as a run that short is not kept; that
    // costs only the drawing of what lies under, while a wrong yes would lose it.
    const Case cases[] = {
        {"left part", {0, 0, 20, 19}, true},
        {"right part up to the translucent pixel", {21, 0, 40, 19}, true},
        {"a box holding the translucent pixel", {30, 5, 50, 15}, false},
        {"the translucent pixel alone", {40, 10, 41, 11}, false},
        {"across the clear column", {10, 0, 30, 5}, false},
        {"a run shorter than the shortest kept", {0, 19, 10, 20}, false},
        {"a box reaching the bottom's clear row", {0, 10, 20, 20}, false},
        {"past the right edge", {41, 0, 61, 5}, false},
        {"before the top edge", {0, -1, 10, 5}, false},
        {"empty", {5, 5, 5, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bd->opaqueOver(c.box), c.opaque);
    }
    // A change is seen at once.
    bd->setPixel32(5, 5, 0x00000000);
    EXPECT_FALSE(bd->opaqueOver({0, 0, 20, 19}));
    // Restoring the pixel must bring back the yes, so the answer has to follow changes in both
    // directions.
    bd->setPixel32(5, 5, 0xff000000);
    EXPECT_TRUE(bd->opaqueOver({0, 0, 20, 19}));

    // A PNG large enough to decode on a worker gets its runs there: the same answers.
    auto big = filled(600, 400, 0xff102030);
    // The boxes below stop just short of this pixel, at row 200 and from column 301, and the last
    // one takes it in.
    big->setPixel32(300, 200, 0x80ff0000);
    testsupport::TempDir temp;
    const std::string file = (temp.path() / "opaque.png").string();
    big->savePNG(file);
    auto read = BitmapData::fromPNGFile(file);
    EXPECT_TRUE(read->opaqueOver({0, 0, 600, 200}));
    EXPECT_TRUE(read->opaqueOver({301, 0, 600, 400}));
    EXPECT_FALSE(read->opaqueOver({0, 0, 600, 400}));
}

TEST(BitmapData, PngRoundTripAndErrors) {
    auto bd = filled(3, 2, 0x00000000);
    // The set covers an opaque, a half transparent and several clear pixels. Values must return
    // exactly, so the colour under a partial alpha may not be rounded on the way through the file.
    bd->setPixel32(0, 0, 0xff102030);
    bd->setPixel32(2, 1, 0x80ffffff);
    auto back = BitmapData::fromPNGBytes(bd->encodePNG());
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    for (Int y = 0; y < 2; ++y)
        for (Int x = 0; x < 3; ++x)
            EXPECT_EQ(back->getPixel32(x, y), bd->getPixel32(x, y));

    auto tile = BitmapData::fromPNGFile(std::string(TUVOLO_FIXTURES) + "/display/tile.png");
    EXPECT_EQ(tile->width, 32);
    EXPECT_TRUE(tile->transparent);
    EXPECT_EQ(tile->getPixel32(0, 0), 0u);

    EXPECT_THROW(BitmapData::fromPNGBytes({1, 2, 3, 4}), Error);
    EXPECT_THROW(BitmapData::fromPNGFile(std::string(TUVOLO_FIXTURES) + "/display/missing.png"), Error);
    // A path naming an endless stream or a folder is refused, not read until memory runs out.
    EXPECT_THROW(BitmapData::fromPNGFile("/dev/zero"), Error);
    EXPECT_THROW(BitmapData::fromPNGFile(std::string(TUVOLO_FIXTURES) + "/display"), Error);
}

TEST(BitmapData, ImplausibleImageSizesAreRefusedBeforeAllocating) {
    // 66 bytes whose header claims 16384 x 16384 pixels: 1 GiB that nine bytes of
    // compressed data can never fill.
    testsupport::LargestAllocation watch;
    EXPECT_THROW(BitmapData::fromPNGFile(std::string(TUVOLO_FIXTURES) + "/display/claims_16384_square.png"),
                 Error);
    // The limit of 1 MiB is far below the 1 GiB the header asks for, and is checked only where
    // allocations can be measured. The refusal itself is checked either way.
    if (watch.available()) {
        EXPECT_LT(watch.bytes(), size_t(1) << 20);
    }

    // A large image that compresses as well as images can still loads.
    auto blank = make<BitmapData>(2048, 2048, true, 0);
    const auto bytes = blank->encodePNG();
    // The pixels take 2048 × 2048 × 4 = 16,777,216 bytes, so the file must be at most 33,554
    // bytes, a ratio above 500. This guards the test's own premise: a less compressed file would
    // not show that the size check lets extreme but genuine ratios through.
    ASSERT_LT(bytes.size() * 500, size_t(2048) * 2048 * 4) << "the fixture is not highly compressed";
    auto back = BitmapData::fromPNGBytes(bytes);
    EXPECT_EQ(back->width, 2048);
    EXPECT_EQ(back->getPixel32(2047, 2047), 0u);
}

TEST(BitmapData, SavePngReportsFailedWrites) {
    namespace fs = std::filesystem;
    testsupport::TempDir temp;
    const fs::path& dir = temp.path();
    auto bd = filled(3, 2, 0xff102030);
    const fs::path good = dir / "good.png";
    bd->savePNG(good.string());
    EXPECT_EQ(BitmapData::fromPNGFile(good.string())->getPixel32(2, 1), 0xff102030u);

    fs::create_directory(dir / "folder");
    // The three fail at different points: /dev/full opens but reports no space when data reaches
    // it, a path in a missing folder cannot be created, and a folder cannot be replaced by a file.
    // The first is noticed only if the result of writing or closing is checked.
    const std::string failing[] = {"/dev/full", (dir / "missing" / "x.png").string(),
                                   (dir / "folder").string()};
    for (const auto& path : failing) {
        SCOPED_TRACE(path);
        EXPECT_THROW(bd->savePNG(path), Error);
    }
    // Nothing but the two files: no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A large image file decodes on a worker thread: what it reads must not depend on when the
// pixels are first used, and damaged image data must not throw out of a later pixel read.
TEST(BitmapData, LargePngFilesReadTheSameWhenDecodedOnAWorker) {
    namespace fs = std::filesystem;
    testsupport::TempDir temp;
    struct Case {
        const char* name;
        bool transparent;
        bool damaged;
        Int size; // 512: large enough for the worker; 1100: its pixels ask for big pages too
    };
    const Case cases[] = {
        {"transparent", true, false, 512},
        {"opaque", false, false, 512},
        {"damaged", true, true, 512},
        {"big pages", true, false, 1100},
        {"big pages, damaged", true, true, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Int size = c.size;
        auto source = make<BitmapData>(size, size, c.transparent, 0);
        // The multiplication wraps in 32 bits and scatters the values, so a shifted or swapped row
        // does not match by chance. The added bit keeps alpha above 0, so a pixel read as 0 can
        // only be one that was cleared or never filled.
        for (Int y = 0; y < size; ++y)
            for (Int x = 0; x < size; ++x)
                source->setPixel32(x, y, (uint32_t(x * 7919 + y * 104729) * 2654435761u) | 0x01000000u);
        std::vector<uint8_t> bytes = source->encodePNG();
        if (c.damaged) {
            // Cutting the file in half keeps the header at its start, so the size is still known
            // while the pixel data ends early. From bytes this throws at once; from a file the
            // load succeeds and the damage appears only in the pixels.
            bytes.resize(bytes.size() / 2);
            EXPECT_THROW(BitmapData::fromPNGBytes(bytes), Error);
        }
        const fs::path file = temp.path() / (std::string(c.name) + ".png");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is loaded.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        auto loaded = BitmapData::fromPNGFile(file.string());
        EXPECT_EQ(loaded->width, size);
        EXPECT_EQ(loaded->height, size);
        if (c.damaged) {
            // Cleared at its size: drawn as nothing rather than dropped mid-frame.
            EXPECT_EQ(loaded->getPixel32(size - 1, size - 1), 0u);
        } else {
            // The flag is compared with that of the same bytes decoded directly, so both ways of
            // loading must agree on it.
            EXPECT_EQ(loaded->transparent, BitmapData::fromPNGBytes(bytes)->transparent);
            auto copy = loaded->clone(); // a use through another bitmap waits for the pixels too
            for (Int y = 0; y < size; y += 37)
                for (Int x = 0; x < size; x += 41)
                    ASSERT_EQ(copy->getPixel32(x, y), source->getPixel32(x, y)) << x << "," << y;
            EXPECT_EQ(loaded->pixels()[size * size - 1], source->getPixel32(size - 1, size - 1));
            // The loop above samples the clone and names the place of a mismatch; this compares
            // the full pixel memory of the loaded bitmap itself.
            EXPECT_EQ(std::memcmp(loaded->pixels(), source->pixels(), sizeof(uint32_t) * size * size), 0);
        }
        // Dropped or disposed while its decode may still run: decoded afresh, not found kept.
        BitmapData::decodedFiles().clear();
        // The result is dropped at the end of the statement, possibly with its decode still
        // running. Nothing is compared here: the load, the clearing and the disposal only have to
        // finish without a crash or a hang, for damaged files too.
        BitmapData::fromPNGFile(file.string());
        BitmapData::decodedFiles().clear();
        BitmapData::fromPNGFile(file.string())->dispose();
    }
}
