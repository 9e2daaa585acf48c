// The effect base: the end status a start arms, the finish through the timer, release.
#include "nexus/addons/transition/TransitionEffect.h"

#include <gtest/gtest.h>

#include "tests/nexus/addons/transition/TransitionFixture.h"

class TransitionEffectTest : public TransitionFixture {};

TEST_F(TransitionEffectTest, OnlyInEndsCovered) {
    struct Case {
        Int status, end;
    };
    // IN is the one status that ends FULL; EMPTY and FULL, which name no direction, fall in with
    // OUT and end EMPTY.
    const Case cases[] = {{TransitionStatus::IN, TransitionStatus::FULL},
                          {TransitionStatus::OUT, TransitionStatus::EMPTY},
                          {TransitionStatus::EMPTY, TransitionStatus::EMPTY},
                          {TransitionStatus::FULL, TransitionStatus::EMPTY}};
    for (const Case& c : cases) {
        auto effect = make<TransitionEffect>(make<TransitionData>());
        effect->start(c.status);
        EXPECT_TRUE(effect->_started);
        EXPECT_EQ(effect->_endStatus, c.end) << "start " << c.status;
        effect->destroy();
    }
}

TEST_F(TransitionEffectTest, TheFinishComesAtTheTimersNextUpdateAndCallsBackOnce) {
    auto effect = make<TransitionEffect>(make<TransitionData>());
    int calls = 0;
    effect->finishCallback = [&calls] { ++calls; };
    // Arms a timer and returns; the finished flag and the callback wait until plugins() next
    // updates the timers.
    effect->delayThenFinish();
    EXPECT_FALSE(effect->finished) << "not during the call";
    EXPECT_EQ(calls, 0);
    plugins();
    EXPECT_TRUE(effect->finished);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(effect->finishCallback);
    // The first finish has dropped the callback, so calling onFinish by hand has nothing left to
    // run.
    effect->onFinish(nullptr);
    EXPECT_EQ(calls, 1) << "a second finish only sets the flag";
    effect->destroy();
}

TEST_F(TransitionEffectTest, AnEffectDroppedBeforeItsTimerNeverCallsBack) {
    int calls = 0;
    WeakRef<TransitionEffect> weak;
    {
        auto effect = make<TransitionEffect>(make<TransitionData>());
        effect->finishCallback = [&calls] { ++calls; };
        effect->delayThenFinish();
        effect->destroy();
        // Taken while the effect still has its strong reference; leaving the block drops that one,
        // so the weak one expires unless the pending timer holds another.
        weak = effect;
    }
    EXPECT_TRUE(weak.expired()) << "the pending timer does not keep the effect";
    plugins();
    EXPECT_EQ(calls, 0);
}

TEST_F(TransitionEffectTest, DestroyTwiceIsHarmless) {
    auto effect = make<TransitionEffect>(make<TransitionData>());
    effect->add(make<NxSprite>());
    effect->finishCallback = [] {};
    // The first call clears the callback and the group, so the second has to cope with both being
    // null already.
    effect->destroy();
    effect->destroy();
    EXPECT_FALSE(effect->finishCallback);
    EXPECT_FALSE(effect->group);
}
