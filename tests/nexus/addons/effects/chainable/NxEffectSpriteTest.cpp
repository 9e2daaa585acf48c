// Effect sprites: copies of the target's frame, the chain of active effects with their
// offsets, bitmaps reused or replaced as the target's frame size changes, the target's
// animation, and destroying the effects.

#include <gtest/gtest.h>

#include "nexus/addons/effects/chainable/NxEffectSprite.h"
#include "nexus/util/NxDestroyUtil.h"
#include "tests/nexus/SpriteFixture.h"

namespace {

// Records its calls; applies by painting its mark into the top-left pixel.
class MarkEffect : public INxEffect {
public:
    Bool active = true;
    NxPoint* offset = nullptr;
    uint32_t mark = 0;
    int updates = 0, applies = 0, destroys = 0;

    // The point comes from NxPoint::get and goes back in the destructor, not in destroy(), so the
    // effect still holds its offset after a test has had it destroyed.
    MarkEffect(Float dx, Float dy, uint32_t markColour) : offset(NxPoint::get(dx, dy)), mark(markColour) {}
    ~MarkEffect() override { NxDestroyUtil::put(offset); }

    Bool get_active() override { return active; }
    Bool set_active(Bool value) override { return active = value; }
    NxPoint* get_offset() override { return offset; }
    NxPoint* set_offset(NxPoint* value) override { return offset = value; }
    void update(Float) override { ++updates; }
    // Paints into the bitmap it is handed and returns that same bitmap, so the marks of a chain
    // land on one pixel and the last effect applied is the one seen.
    Ref<display::BitmapData> apply(const Ref<display::BitmapData>& bitmap) override {
        ++applies;
        bitmap->setPixel32(0, 0, mark);
        return bitmap;
    }
    void destroy() override { ++destroys; }
};

class NxEffectSpriteTest : public SpriteFixture {
protected:
    Ref<NxSprite> target;

    // The target is a 3 by 2 blue frame with one green pixel in the far corner (2, 1), so a copy
    // that misses the last column or row is noticed. It stands at (50, 50), away from the
    // positions the tests expect of the effect sprite.
    void SetUp() override {
        SpriteFixture::SetUp();
        auto bitmap = make<display::BitmapData>(3, 2, true, 0xff0000ff);
        bitmap->setPixel32(2, 1, 0xff00ff00);
        target = make<NxSprite>(50, 50);
        target->loadGraphic(rt::Dynamic(bitmap));
        sprites.push_back(target);
    }

    Ref<NxEffectSprite> effectSprite(std::vector<Ref<INxEffect>> chain = {}) {
        auto s = make<NxEffectSprite>(target, rt::newArray(std::move(chain)));
        sprites.push_back(s);
        return s;
    }
};

TEST_F(NxEffectSpriteTest, AnEmptyChainShowsTheTargetsFrameAtItsOwnPosition) {
    auto s = effectSprite();
    s->set_x(7);
    s->draw();
    Ref<display::BitmapData> pixels = s->get_pixels();
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 3);
    EXPECT_EQ(pixels->getPixel32(0, 0), 0xff0000ffu);
    EXPECT_EQ(pixels->getPixel32(2, 1), 0xff00ff00u);
    NxPoint* at = s->getScreenPosition();
    EXPECT_EQ(at->x, 7);
    at->put();
}

TEST_F(NxEffectSpriteTest, ActiveEffectsChainAndTheirOffsetsAddUp) {
    auto first = std::make_shared<MarkEffect>(2, 3, 0xffff0000);
    auto off = std::make_shared<MarkEffect>(50, 50, 0xffffffff);
    auto second = std::make_shared<MarkEffect>(1, 1, 0xff123456);
    off->active = false;
    auto s = effectSprite({first, off, second});
    s->update(0.1);
    s->draw();
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(off->updates + off->applies, 0);
    EXPECT_EQ(second->applies, 1);
    EXPECT_EQ(s->get_pixels()->getPixel32(0, 0), 0xff123456u); // the last effect painted last
    // The offsets of the two active effects sum to (2 + 1, 3 + 1) = (3, 4); counting the inactive
    // one would give (53, 54).
    NxPoint* at = s->getScreenPosition();
    EXPECT_EQ(at->x, 3);
    EXPECT_EQ(at->y, 4);

    s->effectsEnabled = false;
    s->update(0.1);
    s->draw();
    EXPECT_EQ(first->updates, 1);
    // Blue again: the mark from the earlier draw is gone, so the frame was copied anew and the
    // target's own bitmap was not painted.
    EXPECT_EQ(s->get_pixels()->getPixel32(0, 0), 0xff0000ffu);
    s->getScreenPosition(at);
    EXPECT_EQ(at->x, 0);
    EXPECT_EQ(at->y, 0);
    at->put();
}

TEST_F(NxEffectSpriteTest, PixelsAreReusedUntilTheTargetsFrameSizeChanges) {
    auto s = effectSprite();
    s->draw();
    Ref<display::BitmapData> first = s->get_pixels();
    s->draw();
    // Compares the references, not the pixels: a second draw at the same 3 by 2 size must keep the
    // same bitmap object.
    EXPECT_EQ(s->get_pixels(), first);
    target->loadGraphic(rt::Dynamic(make<display::BitmapData>(5, 4, true, 0xffabcdef)));
    s->draw();
    ASSERT_NE(s->get_pixels(), first);
    EXPECT_EQ(s->get_pixels()->width, 5);
    EXPECT_EQ(s->get_pixels()->getPixel32(4, 3), 0xffabcdefu);
}

TEST_F(NxEffectSpriteTest, AGraphicItWasGivenIsNotDisposedWithItsOwnCopies) {
    auto other = make<NxSprite>(0, 0, rt::Dynamic(std::string(kPic)));
    sprites.push_back(other);
    auto s = effectSprite();
    s->loadGraphic(rt::Dynamic(std::string(kPic))); // the cache's bitmap, also shown by `other`
    // Taken before the draw, which swaps in the sprite's own copy of the target's frame; the
    // loaded bitmap must survive that swap because `other` still shows it.
    Ref<display::BitmapData> shared = s->get_pixels();
    s->draw();
    EXPECT_FALSE(shared->disposed());
    EXPECT_EQ(other->get_pixels()->width, 64);
    Ref<display::BitmapData> copy = s->get_pixels();
    target->loadGraphic(rt::Dynamic(make<display::BitmapData>(5, 4)));
    s->draw();
    EXPECT_TRUE(copy->disposed()); // its own copy goes when the size changes
}

TEST_F(NxEffectSpriteTest, OnlyAnimatedTargetsAreAdvanced) {
    auto strip = tileSprite(4);
    strip->animation->add("run", rt::newArray<Int>({0, 1, 2, 3}), 10);
    strip->animation->play(std::string("run"));
    auto s = make<NxEffectSprite>(strip);
    sprites.push_back(s);
    // At 10 frames a second a frame lasts 0.1 s, so 0.15 s reaches frame 1 and leaves 0.05 s. A
    // second 0.15 s would move on again, so frame 1 at the end shows that the flag stopped it.
    s->update(0.15);
    EXPECT_EQ(strip->animation->frameIndex, 1);
    s->updateTargetAnimation = false;
    s->update(0.15);
    EXPECT_EQ(strip->animation->frameIndex, 1);

    auto single = tileSprite(1);
    single->animation->add("still", rt::newArray<Int>({0}), 10);
    single->animation->play(std::string("still"));
    auto t = make<NxEffectSprite>(single);
    sprites.push_back(t);
    t->update(0.05);
    // 0.05 s is half a frame, too short to change the index, so the timer is checked instead: it
    // would hold 0.05 had the one-frame target been advanced.
    EXPECT_EQ(single->animation->_curAnim->_frameTimer, 0);
}

TEST_F(NxEffectSpriteTest, DestroyDestroysEveryEffect) {
    auto a = std::make_shared<MarkEffect>(0, 0, 0), b = std::make_shared<MarkEffect>(0, 0, 0);
    // Inactive effects are passed over by update and draw, but destroy must still reach them.
    b->active = false;
    auto s = effectSprite({a, b});
    s->destroy();
    EXPECT_EQ(a->destroys, 1);
    EXPECT_EQ(b->destroys, 1);
    EXPECT_EQ(s->effects, nullptr);
    EXPECT_EQ(s->_effectOffset, nullptr);
}

} // namespace
