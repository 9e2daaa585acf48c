// The menus' background over the generated pack: its layout at (0, 0), the sway and turn
// tweens on the global manager, the strips' velocities and the group's scroll factor.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/addons/display/NxBackdrop.h"
#include "nexus/math/NxPoint.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "runtime/Reflect.h"
#include "source/RiloBG.h"
#include "tests/source/CharacterFixture.h"

// Steps a RiloBG by hand on a screen fixed at 1280 by 720 and checks where its layers end up. The
// tests rely on the layer order: three enlarged backdrops, the circles, then eleven moving strips.
// Sway and turn run on the global tween manager while the strips move in the group's own update,
// so run advances both by the same time. The manager is shared with other tests and is therefore
// cleared before and after each one.
class RiloBGTest : public CharacterFixture {
protected:
    // Read when the fixture is constructed, before SetUp changes the size.
    Int oldWidth = NxG::width, oldHeight = NxG::height;

    void SetUp() override {
        CharacterFixture::SetUp();
        NxTween::globalManager->clear();
        NxG::width = 1280;
        NxG::height = 720;
    }
    void TearDown() override {
        NxTween::globalManager->clear();
        NxG::width = oldWidth;
        NxG::height = oldHeight;
        CharacterFixture::TearDown();
    }

    static Ref<NxSprite> layer(const RiloBG& bg, size_t i) { return bg._sprites->at(i); }
    // Tweens and the group step together in 1/120 s frames, as the engine runs them.
    static void run(RiloBG& bg, Float seconds) {
        // Rounded, so that a product just below a whole number does not lose a frame; 3 seconds
        // are 360 steps.
        const int steps = int(std::lround(seconds * 120));
        for (int i = 0; i < steps; ++i) {
            NxTween::globalManager->update(1.0 / 120);
            bg.update(1.0 / 120);
        }
    }
};

TEST_F(RiloBGTest, BackdropsAreCentredAndEnlarged) {
    auto bg = std::dynamic_pointer_cast<RiloBG>(rt::Reflect::create("RiloBG"));
    ASSERT_TRUE(bg) << "made by name, at (0, 0)";
    ASSERT_EQ(bg->_sprites->size(), 15u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Ref<NxSprite> s = layer(*bg, i);
        EXPECT_GT(s->frameWidth, 0) << "the image is in the pack";
        EXPECT_EQ(s->width, rt::floatToInt(s->frameWidth * 1.4));
        EXPECT_NEAR(s->x, (1280 - s->width) / 2, 1e-9);
        EXPECT_NEAR(s->y, (720 - s->height) / 2, 1e-9);
        EXPECT_TRUE(s->antialiasing);
    }
    Ref<NxSprite> circles = layer(*bg, 3);
    EXPECT_EQ(circles->x, -10) << "centred vertically only";
    EXPECT_EQ(circles->width, rt::floatToInt(circles->frameWidth * 1.3));
    EXPECT_NEAR(circles->y, (720 - circles->frameHeight) / 2.0, 1e-9) << "on its unscaled height";
    for (size_t i = 4; i < 15; ++i)
        EXPECT_TRUE(std::dynamic_pointer_cast<NxBackdrop>(layer(*bg, i))) << i;
}

TEST_F(RiloBGTest, SwayAndTurnRepeatForEver) {
    auto bg = make<RiloBG>(0, 0);
    Ref<NxSprite> backx = layer(*bg, 2), circles = layer(*bg, 3);
    const Float start = backx->x;
    run(*bg, 3);
    // Halfway through a 6 second run an even pace would give 35. The slowing curve has covered 70
    // * (1 - 0.5^3) = 61.25 by then, well past the 55 asked for.
    EXPECT_GT(backx->x, start + 35 + 20) << "slows down towards the end of a run";
    // A full turn takes 20 seconds, or 18 degrees a second, hence 54 after 3.
    EXPECT_NEAR(circles->angle, 54, 0.1);
    run(*bg, 3);
    EXPECT_NEAR(backx->x, start + 70, 1e-6);
    EXPECT_NEAR(circles->angle, 108, 0.1);
    run(*bg, 6);
    EXPECT_NEAR(backx->x, start, 1e-6) << "and back";
    run(*bg, 3);
    EXPECT_NEAR(backx->x, start + 70 * (1 - std::pow(0.5, 3)), 0.5) << "the third run, forward again";
    EXPECT_NEAR(circles->angle, 270, 0.1);
    run(*bg, 6);
    // 21 seconds have passed in all, one second into the second turn.
    EXPECT_NEAR(circles->angle, 18, 0.2) << "the turn restarts from 0 after 20 s";
    EXPECT_GE(circles->angle, 0);
}

TEST_F(RiloBGTest, StripsMoveAtTheirVelocities) {
    auto bg = make<RiloBG>(0, 0);
    ArrayRef<Int> speeds = rt::Convert<ArrayRef<Int>>::from(
        rt::Reflect::getProperty(rt::Dynamic(Ref<rt::Object>(bg)), "velocityArray"));
    ASSERT_TRUE(speeds);
    EXPECT_EQ(speeds->size(), 11u);
    std::vector<Float> before;
    for (size_t i = 4; i < 15; ++i)
        before.push_back(layer(*bg, i)->x);
    run(*bg, 1);
    // After exactly one second the distance moved equals the velocity, so these are the speeds in
    // layer order.
    const Float expected[] = {45, 60, 30, 80, 25, 100, 160, 120, 140, 170, 200};
    for (size_t i = 4; i < 15; ++i)
        EXPECT_NEAR(layer(*bg, i)->x - before[i - 4], expected[i - 4], 1e-6) << "layer " << i;
}

TEST_F(RiloBGTest, TheGroupsScrollFactorReachesEveryLayer) {
    auto bg = make<RiloBG>(0, 0);
    for (size_t i = 4; i < 15; ++i)
        EXPECT_EQ(layer(*bg, i)->scrollFactor->x, 1) << "the group's, not the backdrop's 0";
    // Only the group's own point is changed; the layers must follow it without an update.
    bg->scrollFactor->set(0.25, 0.5);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(layer(*bg, i)->scrollFactor->x, 0.25) << i;
        EXPECT_EQ(layer(*bg, i)->scrollFactor->y, 0.5) << i;
    }
}
