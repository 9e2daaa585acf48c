#include <gtest/gtest.h>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "platform/display/Shape.h"

using namespace display;

namespace {

Ref<BitmapData> filled(Int w, Int h, uint32_t color, bool transparent = true) {
    return make<BitmapData>(w, h, transparent, color);
}

} // namespace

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
    std::vector<Case> cases = {
        {"replace takes the source alpha", 0xff0000ff, 0x80ff0000, false, 0x80ff0000},
        {"replace copies a transparent pixel", 0xff0000ff, 0x00000000, false, 0x00000000},
        {"merge blends half red over blue", 0xff0000ff, 0x80ff0000, true, 0xff80007f},
        {"merge keeps the destination under a clear pixel", 0xff0000ff, 0x00ff0000, true, 0xff0000ff},
        {"merge over clear gives the source", 0x00000000, 0x80ff0000, true, 0x80ff0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = filled(2, 1, c.dest);
        auto src = filled(1, 1, c.source);
        dest->copyPixels(*src, *src->get_rect(), *make<Point>(1, 0), nullptr, nullptr, c.merge);
        EXPECT_EQ(dest->getPixel32(1, 0), c.want);
        EXPECT_EQ(dest->getPixel32(0, 0), c.dest) << "outside the copied area";
    }
}

TEST(BitmapData, CopyPixelsClipsBothSidesAndHandlesOverlap) {
    auto src = filled(4, 4, 0);
    for (Int y = 0; y < 4; ++y)
        for (Int x = 0; x < 4; ++x)
            src->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(y * 16 + x));
    auto dest = filled(3, 3, 0);
    // Source area partly before the source, destination partly before the destination.
    dest->copyPixels(*src, *make<Rectangle>(-1, 0, 4, 4), *make<Point>(-1, 1));
    EXPECT_EQ(dest->getPixel32(0, 1), 0xff000000u);
    EXPECT_EQ(dest->getPixel32(1, 1), 0xff000001u);
    EXPECT_EQ(dest->getPixel32(0, 2), 0xff000010u);
    EXPECT_EQ(dest->getPixel32(0, 0), 0u);

    // Shifting a row within one bitmap reads the pixels as they were.
    src->copyPixels(*src, *make<Rectangle>(0, 0, 3, 1), *make<Point>(1, 0));
    EXPECT_EQ(src->getPixel32(1, 0), 0xff000000u);
    EXPECT_EQ(src->getPixel32(2, 0), 0xff000001u);
    EXPECT_EQ(src->getPixel32(3, 0), 0xff000002u);
}

TEST(BitmapData, CopyPixelsAlphaBitmapScalesSourceAlpha) {
    auto dest = filled(1, 1, 0);
    auto src = filled(1, 1, 0xff00ff00);
    auto mask = filled(1, 1, 0x80000000);
    dest->copyPixels(*src, *src->get_rect(), *make<Point>(0, 0), mask.get(), nullptr, false);
    EXPECT_EQ(dest->getPixel32(0, 0), 0x8000ff00u);
}

TEST(BitmapData, ColorTransformClamps) {
    struct Case {
        const char* name;
        ColorTransform ct;
        uint32_t in, want;
    };
    auto ct = [](Float rm, Float gm, Float bm, Float am, Float ro, Float go, Float bo, Float ao) {
        ColorTransform c;
        c.construct(rm, gm, bm, am, ro, go, bo, ao);
        return c;
    };
    std::vector<Case> cases = {
        {"identity", ct(1, 1, 1, 1, 0, 0, 0, 0), 0x80402010, 0x80402010},
        {"offset past 255", ct(1, 1, 1, 1, 255, 0, 0, 0), 0x80402010, 0x80ff2010},
        {"negative offset stops at 0", ct(1, 1, 1, 1, 0, -100, 0, 0), 0x80402010, 0x80400010},
        {"multiplier above 1", ct(4, 1, 1, 3, 0, 0, 0, 0), 0x80402010, 0xffff2010},
        {"alpha offset", ct(1, 1, 1, 0, 0, 0, 0, 64), 0x80402010, 0x40402010},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bd = filled(2, 1, c.in);
        bd->colorTransform(*make<Rectangle>(0, 0, 1, 1), c.ct);
        EXPECT_EQ(bd->getPixel32(0, 0), c.want);
        EXPECT_EQ(bd->getPixel32(1, 0), c.in);
    }
}

TEST(BitmapData, CopyChannelMovesOneChannel) {
    auto src = filled(1, 1, 0xff336699);
    auto dest = filled(1, 1, 0x80000000);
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
    nearest->draw(*src, &m);
    std::vector<uint32_t> row;
    for (Int x = 0; x < 8; ++x)
        row.push_back(nearest->getPixel32(x, 0) & 0xff);
    EXPECT_EQ(row, (std::vector<uint32_t>{0, 0, 0, 0, 255, 255, 255, 255}));

    auto smooth = filled(8, 1, 0);
    smooth->draw(*src, &m, nullptr, std::nullopt, nullptr, true);
    row.clear();
    for (Int x = 0; x < 8; ++x)
        row.push_back(smooth->getPixel32(x, 0) & 0xff);
    // Edges hold their colour; between the two texel centres the colour ramps up.
    EXPECT_EQ(row.front(), 0u);
    EXPECT_EQ(row.back(), 255u);
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_GE(row[i], row[i - 1]);
    EXPECT_GT(row[4], 0u);
    EXPECT_LT(row[3], 255u);
    EXPECT_NE(row[3], 0u);
}

TEST(BitmapData, DrawHonoursClipColorTransformAndBlend) {
    auto src = filled(4, 4, 0xff808080);
    auto dest = filled(4, 4, 0xff404040);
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
    m.translate(1, 0);
    dest->draw(*shape, &m);
    EXPECT_EQ(dest->getPixel32(2, 1), 0xff00ff00u);
    EXPECT_EQ(dest->getPixel32(3, 2), 0xff00ff00u);
    EXPECT_EQ(dest->getPixel32(1, 1), 0u);
    EXPECT_EQ(dest->getPixel32(2, 3), 0u);
}

TEST(BitmapData, DrawingABitmapThatShowsTheTargetReadsThePixelsAsTheyWere) {
    auto bd = filled(4, 1, 0xff000000);
    bd->setPixel32(0, 0, 0xffffffff);
    auto view = make<Bitmap>(bd);
    Matrix shift;
    shift.translate(1, 0);
    bd->draw(*view, &shift);
    // Without a copy the white pixel would smear along the whole row.
    EXPECT_EQ(bd->getPixel32(1, 0), 0xffffffffu);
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
    for (size_t i = 0; i < changes.size(); ++i) {
        uint64_t before = bd->version();
        changes[i]();
        EXPECT_GT(bd->version(), before) << "change " << i;
    }
}

TEST(BitmapData, PngRoundTripAndErrors) {
    auto bd = filled(3, 2, 0x00000000);
    bd->setPixel32(0, 0, 0xff102030);
    bd->setPixel32(2, 1, 0x80ffffff);
    auto back = BitmapData::fromPNGBytes(bd->encodePNG());
    ASSERT_EQ(back->width, 3);
    ASSERT_EQ(back->height, 2);
    for (Int y = 0; y < 2; ++y)
        for (Int x = 0; x < 3; ++x)
            EXPECT_EQ(back->getPixel32(x, y), bd->getPixel32(x, y));

    auto tile = BitmapData::fromPNGFile(TUVOLO_FIXTURES "/display/tile.png");
    EXPECT_EQ(tile->width, 32);
    EXPECT_TRUE(tile->transparent);
    EXPECT_EQ(tile->getPixel32(0, 0), 0u);

    EXPECT_THROW(BitmapData::fromPNGBytes({1, 2, 3, 4}), Error);
    EXPECT_THROW(BitmapData::fromPNGFile(TUVOLO_FIXTURES "/display/missing.png"), Error);
}
