/*
 * Checks how a Boyfriend moves between animations: what follows a finished miss or death, how
 * holdTimer counts, and how debugMode switches these rules off. The tests play an animation by
 * name, step update by hand and read back the current name and frame. A finished animation stays
 * current until the next update, so update(0) triggers the follow-on without advancing time.
 */
#include <string>

#include "runtime/Reflect.h"
#include "source/Boyfriend.h"
#include "source/CharacterSetting.h"
#include "tests/source/CharacterFixture.h"

class BoyfriendTest : public CharacterFixture {
protected:
    // Steps until the current animation finishes, then returns its name.
    static std::string runToEnd(Boyfriend& bf) {
        const std::string name = animName(bf);
        // Gives up after 600 steps, ten seconds, so an animation that never finishes cannot hang
        // the test. Nothing reports that case, so callers that depend on the finish assert it
        // themselves.
        for (Int i = 0; i < 600 && animName(bf) == name && !bf.currentAnimFinished(); ++i)
            bf.update(1.0 / 60);
        return name;
    }
};

TEST_F(BoyfriendTest, AFinishedMissReturnsToIdleFromFrameTen) {
    auto bf = make<Boyfriend>(0, 0, std::string("bf"));
    EXPECT_TRUE(bf->isPlayer);
    EXPECT_FALSE(bf->flipX);
    bf->playAnim("singLEFTmiss");
    runToEnd(*bf);
    ASSERT_TRUE(bf->currentAnimFinished());
    EXPECT_EQ(animName(*bf), "singLEFTmiss");
    bf->update(0);
    EXPECT_EQ(animName(*bf), "idle");
    const Int last = bf->animation->_curAnim->numFrames() - 1;
    // The expected frame is capped at the last one: with 8 frames it would be 7, with 15 it would
    // be 10.
    EXPECT_EQ(bf->animation->_curAnim->curFrame, std::min<Int>(10, last));
}

TEST_F(BoyfriendTest, HoldTimerGrowsWhileSingingAndDropsOffIt) {
    auto bf = make<Boyfriend>(0, 0);
    bf->playAnim("singUP");
    bf->update(0.25);
    bf->update(0.25);
    EXPECT_DOUBLE_EQ(bf->holdTimer, 0.5);
    EXPECT_EQ(animName(*bf), "singUP") << "the opponent's hold limit does not apply";
    bf->playAnim("hey");
    bf->update(0.1);
    EXPECT_EQ(bf->holdTimer, 0);
}

TEST_F(BoyfriendTest, ZenoUpAndDownMissesLoopForever) {
    auto zeno = make<Boyfriend>(0, 0, std::string("zeno"));
    for (const char* miss : {"singUPmiss", "singDOWNmiss"}) {
        zeno->playAnim(miss);
        // Five seconds of steps; a miss that finished in that time would have gone back to idle.
        for (Int i = 0; i < 300; ++i)
            zeno->update(1.0 / 60);
        EXPECT_EQ(animName(*zeno), miss);
    }
    zeno->playAnim("singLEFTmiss");
    runToEnd(*zeno);
    zeno->update(0);
    EXPECT_EQ(animName(*zeno), "idle");
}

TEST_F(BoyfriendTest, DeathChainsIntoALoopThatHoldsItsLastFrame) {
    auto bf = make<Boyfriend>(0, 0);
    bf->playAnim("firstDeath");
    runToEnd(*bf);
    bf->update(0);
    EXPECT_EQ(animName(*bf), "deathLoop");
    // The name is read afresh on entry, so this run follows deathLoop; the further second of steps
    // shows it stays on its last frame.
    runToEnd(*bf);
    for (Int i = 0; i < 60; ++i)
        bf->update(1.0 / 60);
    EXPECT_EQ(animName(*bf), "deathLoop");
    EXPECT_TRUE(bf->currentAnimFinished());
    EXPECT_EQ(bf->animation->_curAnim->curFrame, bf->animation->_curAnim->numFrames() - 1);
}

TEST_F(BoyfriendTest, DebugModeRunsNoneOfThePlayerRules) {
    auto bf = make<Boyfriend>(0, 0);
    bf->debugMode = true;
    // Starts above zero so that either a reset by firstDeath or growth during the miss would show.
    bf->holdTimer = 3;
    bf->playAnim("firstDeath");
    runToEnd(*bf);
    bf->update(0);
    EXPECT_EQ(animName(*bf), "firstDeath");
    bf->playAnim("singLEFTmiss");
    runToEnd(*bf);
    bf->update(0);
    EXPECT_EQ(animName(*bf), "singLEFTmiss");
    EXPECT_EQ(bf->holdTimer, 3);
}

TEST_F(BoyfriendTest, BothClassesAreMadeByNameWithArguments) {
    auto bf = rt::cast<Boyfriend>(rt::Reflect::create("Boyfriend", {rt::Dynamic(1.0), rt::Dynamic(2.0)}));
    ASSERT_NE(bf, nullptr);
    EXPECT_EQ(bf->curCharacter, "bf");
    EXPECT_TRUE(bf->isPlayer);
    EXPECT_FALSE(rt::Reflect::getProperty(Ref<rt::Object>(bf), "stunned").toBool());

    auto setting = rt::cast<CharacterSetting>(
        rt::Reflect::create("CharacterSetting", {rt::Dynamic(Int(-5)), rt::Dynamic(Int(7))}));
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->x, -5);
    EXPECT_EQ(setting->y, 7);
    EXPECT_EQ(setting->scale, 1);
    EXPECT_FALSE(setting->flipped);
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(setting), "scale", rt::Dynamic(0.5)));
    EXPECT_EQ(setting->scale, 0.5);
}
