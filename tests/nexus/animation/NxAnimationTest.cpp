// Animations: the advance at a frame rate, looping and its end, playing forwards and
// backwards, the frame setter's fallbacks and the finish callback.
#include "nexus/animation/NxAnimation.h"

#include "tests/nexus/SpriteFixture.h"

namespace {

// Each test gets a fresh sprite and a finish counter. Frame numbers come in two kinds here:
// curFrame is a position in the animation's own list, while curIndex is the tile that position
// names, so {4, 5, 6} at curFrame 0 has curIndex 4.
class NxAnimationTest : public SpriteFixture {
protected:
    Ref<NxSprite> sprite;
    Int finishes = 0;

    void SetUp() override {
        SpriteFixture::SetUp();
        sprite = tileSprite(10);
        // Set once for the sprite's controller, so the count runs across every animation a test
        // plays. A test that plays several must reset it or count on.
        sprite->animation->finishCallback = [this](const std::optional<std::string>&) { ++finishes; };
    }

    // Adds the animation under the fixed name "anim" and plays it with force, so a loop of cases
    // starts each one anew, whatever state the last case left. A reversed play counts the start
    // frame from the end of the list.
    Ref<NxAnimation> played(const std::vector<Int>& frames, Float rate, Bool looped = true,
                            Bool reversed = false, Int frame = 0) {
        sprite->animation->add("anim", rt::newArray(frames), rate, looped);
        sprite->animation->play("anim", true, reversed, frame);
        return sprite->animation->_curAnim;
    }
};

// The frame changes only once the timer is greater than the delay, not when it equals it. At 24
// frames a second, 0.2 s holds four whole delays (0.1667 s) but not a fifth (0.2083 s), hence
// frame 4.
TEST_F(NxAnimationTest, AdvancesOnlyPastAWholeDelay) {
    struct Case {
        const char* what;
        Float elapsed;
        Int curFrame;
    };
    const Case cases[] = {
        {"exactly one delay", 1.0 / 24, 0},
        {"a little more", 1.0 / 24 + 1e-9, 1},
        {"0.2 s", 0.2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto anim = played({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 24);
        sprite->update(c.elapsed);
        EXPECT_EQ(anim->curFrame, c.curFrame);
        EXPECT_EQ(sprite->animation->frameIndex, c.curFrame);
    }
    auto anim = played({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 24);
    sprite->update(0.2);
    EXPECT_NEAR(anim->_frameTimer, 0.2 - 4.0 / 24, 1e-12); // the rest is kept
}

// One delay of 1/24 s is five steps of 1/120 s. The fifth step only reaches the delay, the sixth
// passes it and leaves one step over, so later changes need five steps each: 6, 11, 16, 21.
TEST_F(NxAnimationTest, FixedStepsChangeFrameOnTheSixthStepThenEveryFifth) {
    auto anim = played({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 24);
    std::vector<Int> changes;
    Int last = anim->curFrame;
    for (Int step = 1; step <= 21; ++step) {
        sprite->update(1.0 / 120);
        if (anim->curFrame != last) changes.push_back(step);
        last = anim->curFrame;
    }
    EXPECT_EQ(changes, (std::vector<Int>{6, 11, 16, 21}));
}

TEST_F(NxAnimationTest, NonLoopingEndsOnceInEitherDirection) {
    for (Bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        finishes = 0;
        auto anim = played({4, 5, 6}, 10, false, reversed);
        EXPECT_EQ(anim->curIndex, reversed ? 6 : 4);
        // Ten steps of 0.15 s make 1.5 s, far beyond the three frames of 0.1 s, so a second finish
        // would show in the count.
        for (Int i = 0; i < 10; ++i)
            sprite->update(0.15);
        EXPECT_TRUE(anim->finished);
        EXPECT_EQ(anim->curIndex, reversed ? 4 : 6);
        EXPECT_EQ(sprite->animation->frameIndex, reversed ? 4 : 6);
        EXPECT_EQ(finishes, 1);
        anim->set_curFrame(1); // moving a finished animation is no second finish
        EXPECT_EQ(finishes, 1);
    }
}

TEST_F(NxAnimationTest, ZeroRatePlayFinishesOnceAndNeverAdvances) {
    auto anim = played({1, 2, 3}, 0);
    EXPECT_TRUE(anim->finished);
    EXPECT_EQ(finishes, 1);
    sprite->update(5);
    EXPECT_EQ(anim->curFrame, 0);
    sprite->animation->play("anim");
    EXPECT_EQ(finishes, 2); // each play is a run of its own
}

TEST_F(NxAnimationTest, LoopingWrapsAndNeverFinishes) {
    auto anim = played({7, 8, 9}, 10);
    // 0.35 s at 0.1 s a frame is three advances: 0, 1, 2 and back to 0. Backwards it is 2, 1, 0
    // and back to 2.
    sprite->update(0.35);
    EXPECT_EQ(anim->curFrame, 0);
    EXPECT_EQ(anim->curIndex, 7);
    EXPECT_FALSE(anim->finished);
    auto back = played({7, 8, 9}, 10, true, true);
    EXPECT_EQ(back->curFrame, 2);
    sprite->update(0.35);
    EXPECT_EQ(back->curFrame, 2);
    EXPECT_EQ(finishes, 0);
}

TEST_F(NxAnimationTest, PlayStartFrames) {
    struct Case {
        Int frame;
        Bool reversed;
        Int curFrame;
    };
    // Frame 10 lies past the list and stops at the end the play runs towards: 2 forwards, 0
    // reversed. Reversed starts within the list give 2 - 1 = 1 and 2 - 0 = 2.
    const Case cases[] = {{10, false, 2}, {10, true, 0}, {1, true, 1}, {0, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << (c.reversed ? " reversed" : ""));
        auto anim = played({3, 4, 5}, 10, true, c.reversed, c.frame);
        EXPECT_EQ(anim->curFrame, c.curFrame);
    }
    // A start of -1 promises no particular frame, only one within the list, so it is tried
    // repeatedly and checked as a range.
    for (Int i = 0; i < 20; ++i) {
        auto anim = played({3, 4, 5}, 10, true, false, -1);
        EXPECT_GE(anim->curFrame, 0);
        EXPECT_LE(anim->curFrame, 2);
    }
}

TEST_F(NxAnimationTest, PlayWithoutForceOnlyResumesInTheSameDirection) {
    auto anim = played({0, 1, 2, 3}, 10);
    sprite->update(0.25);
    anim->paused = true;
    // Without force and in the same direction, play only lifts the pause: the frame reached after
    // 0.25 s, 2, stays.
    sprite->animation->play("anim");
    EXPECT_FALSE(anim->paused);
    EXPECT_EQ(anim->curFrame, 2);
    sprite->animation->play("anim", false, true);
    EXPECT_EQ(anim->curFrame, 3); // restarted backwards
    EXPECT_TRUE(anim->reversed);
}

TEST_F(NxAnimationTest, FrameSetterFallbacksAndRateChanges) {
    auto anim = played({4, 5, 6}, 10);
    anim->set_curFrame(7); // looping: stored as given, shows index 0
    EXPECT_EQ(anim->curFrame, 7);
    EXPECT_EQ(anim->curIndex, 0);
    anim->set_curFrame(-1);
    EXPECT_GE(anim->curFrame, 0);
    EXPECT_LE(anim->curFrame, 2);

    anim->set_curFrame(1);
    // A rate of zero or less gives a delay of 0, which means frozen: a whole second passes without
    // a change.
    anim->set_frameRate(0);
    EXPECT_EQ(anim->delay, 0);
    sprite->update(1);
    EXPECT_EQ(anim->curFrame, 1);
    anim->set_frameRate(-3);
    EXPECT_EQ(anim->delay, 0);
    anim->set_frameRate(4);
    EXPECT_EQ(anim->delay, 0.25);
}

TEST_F(NxAnimationTest, OnlyTheCurrentAnimationMovesTheSprite) {
    sprite->animation->add("other", rt::newArray<Int>({8, 9}));
    auto anim = played({1, 2}, 10);
    auto other = sprite->animation->getByName("other");
    other->set_curFrame(1);
    EXPECT_EQ(other->curIndex, 9);
    // Still the first frame of "anim", tile 1, although "other" has moved to tile 9.
    EXPECT_EQ(sprite->animation->frameIndex, 1);
}

TEST_F(NxAnimationTest, AFrameCallbackThatFreezesTheAnimationEndsTheAdvance) {
    auto anim = played({0, 1, 2}, 100);
    // Set after the play, so the start frame does not trigger it. The first advance freezes the
    // animation, and the advance must read the delay again after the callback to stop at frame 1.
    sprite->animation->callback = [&](const std::optional<std::string>&, Int, Int) {
        anim->set_frameRate(0);
    };
    sprite->update(1); // would otherwise loop for ever with a zero delay
    EXPECT_EQ(anim->curFrame, 1);
}

} // namespace
