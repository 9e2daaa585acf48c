// What a script bridge calls by name: the camera's effects, follow, update and fill, a draw
// item's quads, and the static factories and readers through rt::Reflect::callStatic.

#include <gtest/gtest.h>

#include "nexus/effects/NxFlicker.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/math/NxMatrix.h"
#include "nexus/util/NxTimerManager.h"
#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "tests/nexus/CameraFixture.h"

namespace {

using rt::Args;
using rt::Dynamic;
using rt::Reflect;

// Empty on purpose: the tests take their helpers, such as camera, fills and tileSprite, from the
// fixture chain, and this subclass gives them a suite name of their own.
class ReachedByNameTest : public CameraFixture {};

// Wraps a plain callback as a function value that can travel in an argument list. It ignores
// whatever arguments it is called with and returns an empty Dynamic. The body is moved into the
// closure, but counters captured by reference must outlive the last update that may call it.
Dynamic fn(std::function<void()> body) {
    return Dynamic::function([body = std::move(body)](const Args&) {
        body();
        return Dynamic();
    });
}

} // namespace

TEST_F(ReachedByNameTest, CameraEffectsFollowUpdateAndFill) {
    auto c = camera(0, 0, 100, 50, 1);
    auto cam = Ref<rt::Object>(c);
    int flashed = 0, faded = 0;
    Reflect::callMethod(cam, "flash",
                        {Dynamic(static_cast<Int>(0xFFFF0000u)), Dynamic(0.5), fn([&] { ++flashed; })});
    EXPECT_EQ(c->_fxFlashColor, NxColor(0xFFFF0000u));
    EXPECT_DOUBLE_EQ(c->_fxFlashAlpha, 1.0);
    Reflect::callMethod(cam, "fade", {}); // every argument left to its default: black, 1 s, out
    EXPECT_EQ(c->_fxFadeColor, NxColor(0xFF000000u));
    EXPECT_DOUBLE_EQ(c->_fxFadeDuration, 1.0);
    // No update has run since the one-second fade above began, so this call has to take over from
    // a fade still under way. That earlier fade was given no callback, so faded can only count
    // this one.
    Reflect::callMethod(cam, "fade",
                        {Dynamic(static_cast<Int>(0xFF00FF00u)), Dynamic(0.25), Dynamic(true),
                         fn([&] { ++faded; }), Dynamic(true)});

    auto target = make<NxObject>();
    target->setPosition(300, 200);
    Reflect::callMethod(cam, "follow", {Dynamic(Ref<rt::Object>(target))});
    EXPECT_EQ(c->target, target);
    EXPECT_EQ(c->style, NxCameraFollowStyle::LOCKON);

    // Sixty steps of 1/60 make about one second, past both the 0.5 s flash and the 0.25 s fade.
    // Counts of exactly 1 also show that the later steps do not call a finished effect's callback
    // again.
    for (int i = 0; i < 60; ++i)
        Reflect::callMethod(cam, "update", {Dynamic(1.0 / 60)});
    EXPECT_EQ(flashed, 1);
    EXPECT_EQ(faded, 1);
    // The view is 100 wide, so a target at x 300 is centred when the scroll is near 250.
    EXPECT_NEAR(c->scroll->x, 300 - 50, 1) << "the follow moved the view";

    // Counted first, so that fills already recorded do not matter.
    const size_t before = fills(c).size();
    Reflect::callMethod(cam, "fill", {Dynamic(static_cast<Int>(0xFF336699u))});
    ASSERT_EQ(fills(c).size(), before + 1);
    // The mask drops the alpha byte, so only the colour 0x336699 is compared.
    EXPECT_EQ(fills(c).back().color & 0xFFFFFFu, 0x336699u);
}

TEST_F(ReachedByNameTest, ADrawItemTakesQuadsAndRendersByName) {
    auto c = camera(0, 0, 32, 32, 1);
    auto sprite = tileSprite(2);
    auto item = c->startQuadBatch(sprite->graphic, false);
    auto matrix = make<NxMatrix>();
    Reflect::callMethod(item, "addQuad", {Dynamic(sprite->frame), Dynamic(matrix), Dynamic()});
    EXPECT_EQ(item->quadCount(), 1u);
    // The counter is static, shared by all draw items, so it is zeroed just before the one render
    // it must count.
    NxDrawBaseItem::drawCalls = 0;
    Reflect::callMethod(item, "render", {Dynamic(Ref<rt::Object>(c))});
    EXPECT_EQ(NxDrawBaseItem::drawCalls, 1);
}

TEST_F(ReachedByNameTest, StaticFactoriesAndReaders) {
    auto rect = Reflect::callStatic("nexus.graphics.NxGraphic", "fromRectangle",
                                    {Dynamic(4), Dynamic(2), Dynamic(static_cast<Int>(0xFF00FF00u))})
                    .as<NxGraphic>();
    // Stops the test here if the cast gave null, since the next lines dereference the result.
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 4);
    EXPECT_TRUE(NxG::bitmap->hasGraphic(*rect->key)) << "cached like a direct call";
    auto copy = Reflect::callStatic("nexus.graphics.NxGraphic", "fromGraphic",
                                    {Dynamic(Ref<rt::Object>(rect)), Dynamic(true)})
                    .as<NxGraphic>();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, rect) << "unique";
    EXPECT_TRUE(
        Reflect::callStatic("nexus.graphics.NxGraphic", "fromAssetKey", {Dynamic(kPic)}).as<NxGraphic>());

    auto bitmap = make<display::BitmapData>(8, 4);
    // Two 4 × 4 regions, at x 0 and 4, exactly fill the 8 × 4 bitmap.
    auto sparrow = Reflect::callStatic(
                       "nexus.graphics.frames.NxAtlasFrames", "fromSparrow",
                       {Dynamic(Ref<rt::Object>(bitmap)),
                        Dynamic(R"(<TextureAtlas><SubTexture name="a0000" x="0" y="0" width="4" height="4"/>
                                   <SubTexture name="a0001" x="4" y="0" width="4" height="4"/></TextureAtlas>)")})
                       .as<NxAtlasFrames>();
    ASSERT_TRUE(sparrow);
    EXPECT_EQ(sparrow->frames->size(), 2u);
    auto packer = Reflect::callStatic("nexus.graphics.frames.NxAtlasFrames", "fromSpriteSheetPacker",
                                      {Dynamic(Ref<rt::Object>(make<display::BitmapData>(8, 4))),
                                       Dynamic("one = 0 0 2 2\ntwo = 2 0 2 2\n")})
                      .as<NxAtlasFrames>();
    ASSERT_TRUE(packer);
    EXPECT_EQ(packer->frames->size(), 2u);

    // The timer manager is global: timers left by other tests would otherwise advance in the loop
    // below.
    NxTimer::globalManager->clear();
    auto object = make<NxObject>();
    int done = 0;
    Reflect::callStatic("nexus.effects.NxFlicker", "flicker",
                        {Dynamic(Ref<rt::Object>(object)), Dynamic(0.1), Dynamic(0.05), Dynamic(true),
                         Dynamic(true), fn([&] { ++done; })});
    EXPECT_TRUE(NxFlicker::isFlickering(object.get()));
    // A 0.1 s flicker needs about two steps of 0.05; the cap of ten makes one that never ends fail
    // the check below instead of hanging the test.
    for (int i = 0; i < 10 && NxFlicker::isFlickering(object.get()); ++i)
        NxTimer::globalManager->update(0.05);
    EXPECT_FALSE(NxFlicker::isFlickering(object.get()));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(object->visible);
    NxTimer::globalManager->clear();

    // An unknown method on a known class and an unknown class must both throw, not return an empty
    // value.
    EXPECT_THROW(Reflect::callStatic("nexus.graphics.NxGraphic", "noSuchFactory"), rt::Error);
    EXPECT_THROW(Reflect::callStatic("no.such.Class", "fromRectangle"), rt::Error);
}
