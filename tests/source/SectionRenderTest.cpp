// The section grid sprite: its size and cells, and the shared bitmap that every construction
// blends once more until a blend changes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/addons/display/NxGridOverlay.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/BitmapData.h"
#include "source/SectionRender.h"

namespace {
std::vector<std::uint32_t> pixelsOf(const Ref<display::BitmapData>& bitmap) {
    return {bitmap->pixels(), bitmap->pixels() + size_t(bitmap->width) * size_t(bitmap->height)};
}

class SectionRenderTest : public ::testing::Test {
protected:
    void SetUp() override { NxG::bitmap->reset(); }
    void TearDown() override { NxG::bitmap->reset(); }
};
} // namespace

TEST_F(SectionRenderTest, EightColumnsAndSixteenRowsOfCells) {
    auto render = make<SectionRender>(0, 640, 40);
    EXPECT_EQ(render->width, 320);
    EXPECT_EQ(render->height, 640);
    EXPECT_EQ(render->y, 640);
    const Ref<display::BitmapData> pixels = render->get_pixels();
    ASSERT_TRUE(pixels);
    const auto at = [&](int x, int y) { return pixels->getPixel32(x, y); };
    // A checkerboard of 40-pixel cells in two greys over black.
    EXPECT_NE(at(0, 0), at(40, 0));
    EXPECT_NE(at(0, 0), at(0, 40));
    EXPECT_EQ(at(0, 0), at(39, 39));
    EXPECT_EQ(at(0, 0), at(40, 40));
    EXPECT_EQ(at(40, 0), at(280, 0));
    EXPECT_EQ(at(0, 0), at(319, 639));
    EXPECT_EQ(at(0, 0) >> 24, 0xFFu) << "the black shows through: opaque";
}

TEST_F(SectionRenderTest, SharedBitmapLooksAsIfBlendedEveryTime) {
    // The reference: a black bitmap of its own, blended n times.
    auto reference = make<NxSprite>();
    reference->makeGraphic(320, 640, NxColor(0xFF000000u), true);
    std::vector<std::vector<std::uint32_t>> after; // after[n - 1]: n blends
    for (int n = 0; n < 64; ++n) {
        NxGridOverlay::overlay(reference, 40, 40, 320, 640);
        after.push_back(pixelsOf(reference->get_pixels()));
        if (n > 0 && after[size_t(n)] == after[size_t(n - 1)]) break;
    }
    ASSERT_LT(after.size(), 64u) << "the blend never settles";

    SectionRender::blends = 0;
    std::vector<Ref<SectionRender>> renders;
    for (int i = 0; i < 3; ++i)
        renders.push_back(make<SectionRender>(0, 640.0 * i, 40));
    EXPECT_EQ(pixelsOf(renders[0]->get_pixels()), after[2]) << "three constructions, three blends";

    for (int i = 3; i < 300; ++i)
        renders.push_back(make<SectionRender>(0, 640.0 * i, 40));
    EXPECT_EQ(renders[0]->get_pixels(), renders[299]->get_pixels()) << "one bitmap for all";
    EXPECT_EQ(pixelsOf(renders[0]->get_pixels()), after.back());
    EXPECT_EQ(SectionRender::blends, Int(after.size())) << "blending stops once a blend changes nothing";

    // A change to the bitmap from elsewhere makes the next construction blend again.
    renders[0]->get_pixels()->setPixel32(0, 0, 0xFF000000u);
    make<SectionRender>(0, 0, 40);
    EXPECT_EQ(SectionRender::blends, Int(after.size()) + 1);
}
