// Trail areas: the bitmap's size, which draws redraw it, which members are stamped and how
// (plain copies or through scale, rotation and origin), and the fade of old stamps.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/addons/effects/NxTrailArea.h"
#include "tests/nexus/SpriteFixture.h"

namespace {

// Fully opaque, so a stamp made by the latest redraw reads back as exactly this value, while a
// faded one keeps the colour bits but loses alpha.
constexpr uint32_t RED = 0xffff0000;

// Tests draw an area and read its bitmap directly, so no camera output is compared. Areas are
// destroyed before the base fixture is torn down, and each takes its group's members with it; a
// sprite that leaves the group must be handed to the base fixture's list instead.
class NxTrailAreaTest : public SpriteFixture {
protected:
    std::vector<Ref<NxTrailArea>> areas;

    void TearDown() override {
        for (auto& a : areas)
            a->destroy();
        areas.clear();
        SpriteFixture::TearDown();
    }

    Ref<NxTrailArea> area(Int width, Int height, Int delay = 2, Bool simple = false) {
        // The 0.8 is the alpha multiplier that the fading test's expected values are built on.
        auto a = make<NxTrailArea>(0, 0, width, height, 0.8, delay, simple);
        areas.push_back(a);
        return a;
    }

    // A solid sprite of width × height in the area's group; the group destroys it.
    Ref<NxSprite> member(const Ref<NxTrailArea>& a, Float x, Float y, Int width = 2, Int height = 2) {
        auto s = make<NxSprite>(x, y);
        s->makeGraphic(width, height, NxColor(RED), true);
        a->group->add(s);
        return s;
    }

    static uint32_t at(const Ref<NxTrailArea>& a, Int x, Int y) { return a->_areaPixels->getPixel32(x, y); }

    // The bounding box of the pixels that are not transparent.
    static std::array<Int, 4> inked(const Ref<NxTrailArea>& a) {
        // The minimums start above and the maximums below any real pixel, so the first inked pixel
        // sets all four. On a blank bitmap the sizes come out negative and match no expected box.
        Int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
        const auto& p = *a->_areaPixels;
        for (Int y = 0; y < p.height; ++y)
            for (Int x = 0; x < p.width; ++x)
                if (p.getPixel32(x, y) >> 24) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
        // Both edges are inclusive, hence the + 1: columns 10 to 13 are 4 wide.
        return {minX, minY, maxX - minX + 1, maxY - minY + 1};
    }
};

TEST_F(NxTrailAreaTest, SizesDefaultToTheGameAndOneByOneStillGetsABitmap) {
    auto whole = area(0, 0);
    EXPECT_EQ(whole->_areaPixels->width, NxG::width);
    EXPECT_EQ(whole->_areaPixels->height, NxG::height);
    EXPECT_EQ(whole->get_width(), NxG::width);
    EXPECT_EQ(whole->get_pixels(), whole->_areaPixels);
    EXPECT_EQ(at(whole, 5, 5), 0u);

    // 1 × 1 is the initial size, which setSize treats as unchanged.
    auto tiny = area(1, 1);
    ASSERT_TRUE(tiny->_areaPixels);
    EXPECT_EQ(tiny->_areaPixels->width, 1);
    EXPECT_EQ(tiny->get_pixels(), tiny->_areaPixels);
    // Twice, because with a delay of 2 only the second draw redraws the bitmap.
    tiny->draw();
    tiny->draw();

    auto sized = area(40, 30);
    Ref<display::BitmapData> before = sized->_areaPixels;
    sized->setSize(40, 30);
    // Compares identity, not content: setting the same size must not replace the bitmap and lose
    // its trail.
    EXPECT_EQ(sized->_areaPixels, before);
    // Zero stands for the game's width here as in the constructor, and the height of 30 is kept.
    sized->set_width(0);
    EXPECT_EQ(sized->get_width(), NxG::width);
    EXPECT_EQ(sized->_areaPixels->width, NxG::width);
    EXPECT_EQ(sized->_areaPixels->height, 30);
    EXPECT_EQ(sized->get_pixels(), before); // shown from the next redraw
}

TEST_F(NxTrailAreaTest, MadeByNameAtTheGameSize) {
    Ref<rt::Object> object = rt::Reflect::create("nexus.addons.effects.NxTrailArea");
    auto made = std::dynamic_pointer_cast<NxTrailArea>(object);
    ASSERT_TRUE(made);
    areas.push_back(made);
    EXPECT_EQ(rt::Reflect::getProperty(object, "width").toFloat(), NxG::width);
    rt::Reflect::setProperty(object, "alphaMultiplier", rt::Dynamic(0.5));
    EXPECT_EQ(made->alphaMultiplier, 0.5);
}

TEST_F(NxTrailAreaTest, RedrawsOnEveryDelayThDraw) {
    struct Case {
        Int delay;
        std::vector<bool> redraws;
    } cases[] = {{2, {false, true, false, true, false, true}},
                 {1, {true, true, true, true, true, true}},
                 {0, {true, true, true, true, true, true}},
                 {3, {false, false, true, false, false, true}}};
    for (const Case& c : cases) {
        auto a = area(80, 4, c.delay);
        auto s = member(a, 0, 0);
        for (size_t k = 0; k < c.redraws.size(); ++k) {
            // Each draw gets its own column 10 pixels along, so a red pixel there can only come
            // from this draw. The sixth column starts at 50, inside the width of 80.
            s->set_x(10.0 * k);
            a->draw();
            EXPECT_EQ(at(a, 10 * static_cast<Int>(k), 0) == RED, c.redraws[k])
                << "delay " << c.delay << " draw " << k + 1;
        }
    }
}

TEST_F(NxTrailAreaTest, OnlyExistingMembersOfTheGroupAreStamped) {
    auto a = area(40, 10, 1);
    a->set_x(5);
    auto kept = member(a, 15, 2);
    auto hidden = member(a, 25, 2);
    auto removed = member(a, 35, 2);
    hidden->set_exists(false);
    // The redraw has to step over the null this leaves among the members.
    a->group->remove(removed); // leaves an empty slot
    // At x 5 it would land on column 0 of the area if it were stamped, which the last check looks
    // for.
    auto outsider = make<NxSprite>(5, 2);
    outsider->makeGraphic(2, 2, NxColor(RED), true);
    sprites.push_back(outsider);
    sprites.push_back(removed);
    a->draw();
    EXPECT_EQ(at(a, 10, 2), RED); // member.x - area.x
    EXPECT_EQ(at(a, 20, 2), 0u);
    EXPECT_EQ(at(a, 30, 2), 0u);
    EXPECT_EQ(at(a, 0, 2), 0u);
}

TEST_F(NxTrailAreaTest, TheSimplePathCopiesFramesAsTheyAre) {
    for (Bool simple : {true, false}) {
        auto a = area(40, 40, 1, simple);
        auto s = member(a, 10, 10, 4, 2);
        s->scale->set(2, 2);
        a->draw();
        // Growing 4 × 2 to 8 × 4 about the centre moves the left edge to 10 + 2 - 4 = 8 and the
        // top to 10 + 1 - 2 = 9.
        const auto box = inked(a);
        if (simple)
            EXPECT_EQ(box, (std::array<Int, 4>{10, 10, 4, 2}));
        else // scaled about the centre (2, 1)
            EXPECT_EQ(box, (std::array<Int, 4>{8, 9, 8, 4}));
    }
    // Neither the member's angle nor the area's blend mode or smoothing reach a plain copy.
    auto a = make<NxTrailArea>(0, 0, 40, 40, 0.8, 1, true, true, display::BlendMode::SUBTRACT);
    areas.push_back(a);
    auto s = member(a, 10, 10, 4, 2);
    // If the angle were used, the box would turn into 2 × 4, as in the rotation test below.
    s->set_angle(90);
    a->draw();
    EXPECT_EQ(inked(a), (std::array<Int, 4>{10, 10, 4, 2}));
    EXPECT_EQ(at(a, 10, 10), RED);
}

TEST_F(NxTrailAreaTest, RotationAppliesUnlessTheFramesArePrerotated) {
    for (Float baked : {0.0, 45.0}) {
        auto a = area(40, 40, 1);
        auto s = member(a, 10, 10, 4, 2);
        s->set_angle(90);
        // A positive value means the frames already contain the rotation, so turning the stamp by
        // the angle again would rotate it twice. The 4 × 2 box then keeps its shape; at 0 it
        // becomes 2 × 4.
        s->bakedRotationAngle = baked;
        a->draw();
        const auto box = inked(a);
        EXPECT_EQ(box[2], baked > 0 ? 4 : 2) << "baked " << baked;
        EXPECT_EQ(box[3], baked > 0 ? 2 : 4);
    }
}

TEST_F(NxTrailAreaTest, OldStampsFadeByTheAlphaMultiplierPerRedraw) {
    auto a = area(10, 10, 1);
    auto s = member(a, 0, 0);
    a->draw();
    // The sprite is no longer stamped, so later redraws show the fade alone.
    s->set_exists(false);
    double want = 255;
    for (int n = 1; n <= 8; ++n) {
        a->draw();
        want *= 0.8;
        const int alpha = static_cast<int>(at(a, 0, 0) >> 24);
        // Alpha may be rounded to a whole number on each redraw, so the allowed error grows by one
        // each time. The exact values run 204, 163.2 and so on, down to about 42.8 after eight.
        EXPECT_NEAR(alpha, want, n) << "after " << n << " redraws";
        // Only alpha fades; the red itself must not darken.
        EXPECT_EQ(at(a, 0, 0) & 0xffffff, 0xff0000u);
    }
}

} // namespace
