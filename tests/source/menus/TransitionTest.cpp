// The menus' wipe over the generated pack: which atlas each type loads (kept across switches),
// its one animation and the single finish call at its end, and the constructor's restraint.

#include <gtest/gtest.h>

#include <algorithm>

#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/math/NxPoint.h"
#include "source/menus/Transition.h"
#include "tests/source/CharacterFixture.h"

using menus::Transition;

class TransitionTest : public CharacterFixture {};

TEST_F(TransitionTest, EachTypeLoadsItsAtlasAndOneNonLoopedAnimationThatFinishesOnce) {
    struct Case {
        const char* type;
        const char* image;
    };
    for (const Case& c :
         {Case{"in", "assets/images/menuBG/transIn.png"}, Case{"out", "assets/images/menuBG/transOut.png"}}) {
        SCOPED_TRACE(c.type);
        auto wipe = make<Transition>(0, 0, c.type);
        ASSERT_TRUE(wipe->frames);
        EXPECT_EQ(wipe->frames->parent->key, c.image);
        EXPECT_TRUE(wipe->frames->parent->persist) << "kept across switches";
        EXPECT_TRUE(wipe->antialiasing);
        // Nothing plays, nothing is hidden or pinned until the screen says so.
        EXPECT_FALSE(wipe->animation->_curAnim);
        EXPECT_DOUBLE_EQ(wipe->alpha, 1);
        EXPECT_DOUBLE_EQ(wipe->scrollFactor->x, 1);
        EXPECT_DOUBLE_EQ(wipe->scrollFactor->y, 1);
        EXPECT_EQ(wipe->animation->getNameList(), std::vector<std::string>{"transition"});

        auto anim = wipe->animation->getByName("transition");
        EXPECT_DOUBLE_EQ(anim->frameRate, 24);
        EXPECT_FALSE(anim->looped);
        EXPECT_FALSE(anim->flipX);
        const std::vector<Int> frames = framesOf(*wipe, "transition");
        ASSERT_GT(frames.size(), 1u);
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(frames.size(), wipe->frames->frames->size()) << "every frame is a wipe frame";

        int finishes = 0;
        std::optional<std::string> finishedName;
        wipe->animation->finishCallback = [&](const std::optional<std::string>& name) {
            ++finishes;
            finishedName = name;
        };
        wipe->animation->play("transition");
        // 24 frames a second whatever the step: the end comes after (frames - 1) / 24 s.
        const Float length = static_cast<Float>(frames.size() - 1) / 24;
        Float t = 0;
        while (t + 1.0 / 120 < length - 1e-9) {
            wipe->update(1.0 / 120);
            t += 1.0 / 120;
        }
        EXPECT_EQ(finishes, 0) << "not before the last frame";
        for (int i = 0; i < 240; ++i)
            wipe->update(1.0 / 120);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(finishedName, "transition");
        EXPECT_EQ(wipe->animation->frameIndex, frames.back());
        wipe->destroy();
    }
}

TEST_F(TransitionTest, AnUnknownTypeHasNoFramesNoAnimationAndNoCallback) {
    auto wipe = make<Transition>(0, 0, "x");
    EXPECT_FALSE(wipe->frames);
    EXPECT_TRUE(wipe->animation->getNameList().empty());
    int finishes = 0;
    wipe->animation->finishCallback = [&](const std::optional<std::string>&) { ++finishes; };
    wipe->animation->play("transition");
    for (int i = 0; i < 240; ++i)
        wipe->update(1.0 / 120);
    EXPECT_FALSE(wipe->animation->_curAnim);
    EXPECT_EQ(finishes, 0);
}

TEST_F(TransitionTest, IsMadeByNameWithItsPositionAndType) {
    const Ref<rt::Object> made = rt::Reflect::create(
        "Transition", {rt::Dynamic(Float(3)), rt::Dynamic(Float(4)), rt::Dynamic(std::string("out"))});
    auto wipe = std::dynamic_pointer_cast<Transition>(made);
    ASSERT_TRUE(wipe);
    EXPECT_DOUBLE_EQ(wipe->x, 3);
    EXPECT_DOUBLE_EQ(wipe->y, 4);
    EXPECT_TRUE(wipe->animation->getByName("transition"));
    EXPECT_NE(rt::Reflect::findClass("nexus.addons.transition.Transition"),
              rt::Reflect::findClass("Transition"));
}
