// The story intros on the headless game's injected clock: the school intro's black cover
// fading in 0.3 s steps before the dialogue box, the "roses" and "thorns" variants, the
// winter blackout, free play going straight to the countdown, and the fade-only intro
// reached by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "nexus/NxCamera.h"
#include "nexus/animation/NxAnimationController.h"
#include "runtime/Reflect.h"
#include "source/DialogueBox.h"
#include "tests/source/PlayScreenFixture.h"

class PlayStateIntro : public PlayScreenFixture {
protected:
    void TearDown() override {
        PlayState::isStoryMode = false;
        PlayScreenFixture::TearDown();
    }

    Ref<PlayState> enterStory(const std::string& song) {
        PlayState::SONG = emptyChart(song);
        PlayState::isStoryMode = true;
        PlayState::storyWeek = 6;
        return enter();
    }

    // The screen-sized covers the intros add, by colour; null when none is in the state.
    static Ref<NxSprite> cover(const PlayState& state, uint32_t colour) {
        for (const Ref<NxBasic>& member : *state.members) {
            auto sprite = std::dynamic_pointer_cast<NxSprite>(member);
            if (!sprite || sprite->frameWidth != 2560 || sprite->frameHeight != 1440) continue;
            const Ref<display::BitmapData> pixels = sprite->get_pixels();
            if (pixels && pixels->getPixel32(0, 0) == colour) return sprite;
        }
        return nullptr;
    }
    static Ref<DialogueBox> box(const PlayState& state) {
        for (const Ref<NxBasic>& member : *state.members)
            if (auto found = std::dynamic_pointer_cast<DialogueBox>(member)) return found;
        return nullptr;
    }

    // Presses accept until the countdown starts (the box has a few lines); false if it never
    // does. The box reads accept through its query, answered here once per press.
    bool talkThrough(const Ref<PlayState>& state) {
        bool pressed = false;
        const std::function<Bool()> oldAccept = DialogueBox::acceptPressed;
        DialogueBox::acceptPressed = [&pressed] { return std::exchange(pressed, false); };
        for (int i = 0; i < 40 && !state->startedCountdown; ++i) {
            pressed = true;
            runFor(400);
        }
        DialogueBox::acceptPressed = oldAccept;
        return state->startedCountdown;
    }
};

TEST_F(PlayStateIntro, SchoolIntroFadesTheCoverThenTalksThenCountsDown) {
    const double entered = now;
    Ref<PlayState> state = enterStory("Rival");
    Ref<NxSprite> black = cover(*state, 0xFF000000u);
    ASSERT_TRUE(black);
    EXPECT_EQ(black->x, -100);
    EXPECT_FALSE(state->startedCountdown);
    // Steps of 0.15 every 0.3 s.
    for (int step = 1; step <= 6; ++step) {
        runFor(entered + step * 300 + 20 - now);
        EXPECT_NEAR(black->alpha, 1 - 0.15 * step, 1e-9) << step;
        EXPECT_FALSE(box(*state)) << step;
    }
    runFor(entered + 7 * 300 + 20 - now);
    EXPECT_FALSE(cover(*state, 0xFF000000u)) << "removed once faded";
    ASSERT_TRUE(box(*state));
    EXPECT_TRUE(state->inCutscene);
    EXPECT_FALSE(state->startedCountdown);

    ASSERT_TRUE(talkThrough(state)) << "the box's finish starts the countdown";
    EXPECT_FALSE(state->inCutscene);
}

TEST_F(PlayStateIntro, RosesDropsTheCoverAtOnceAfterTheAngrySound) {
    Ref<PlayState> state = enterStory("Roses");
    EXPECT_FALSE(cover(*state, 0xFF000000u));
    bool angry = false;
    for (const auto& sound : *NxG::sound->list->members)
        angry = angry || (sound && sound->get_playing());
    EXPECT_TRUE(angry) << "\"ANGRY\" plays";
    runFor(2200);
    EXPECT_TRUE(box(*state)) << "the same fade's timing";
    EXPECT_TRUE(talkThrough(state));
}

TEST_F(PlayStateIntro, ThornsShowsTheSpiritDyingBeforeTheBox) {
    Ref<PlayState> state = enterStory("Thorns");
    EXPECT_FALSE(cover(*state, 0xFF000000u));
    Ref<NxSprite> red = cover(*state, 0xFFFF1B31u);
    ASSERT_TRUE(red);
    runFor(2200);
    ASSERT_FALSE(box(*state));
    // The spirit: the last member, fading in.
    auto spirit = std::dynamic_pointer_cast<NxSprite>(state->members->back());
    ASSERT_TRUE(spirit);
    EXPECT_LT(spirit->alpha, 0.3);
    EXPECT_EQ(spirit->scrollFactor->x, 0);
    runFor(2100);
    EXPECT_EQ(spirit->alpha, 1);
    EXPECT_EQ(spirit->animation->get_name().value_or(""), "idle");
    const double idleAt = now;
    // Until "Rival_Dies" ends the box waits; then the spirit and the red cover go first.
    while (!box(*state) && now < idleAt + 15000)
        runFor(50);
    ASSERT_TRUE(box(*state));
    EXPECT_LT(slotOf(*state, spirit), 0);
    EXPECT_LT(slotOf(*state, red), 0);
    EXPECT_FALSE(state->startedCountdown);
    EXPECT_GT(now, idleAt + 1000) << "the sound plays out first";
    EXPECT_TRUE(talkThrough(state));
}

TEST_F(PlayStateIntro, WinterBlacksOutThenZoomsBeforeTheCountdown) {
    const double entered = now;
    Ref<PlayState> state = enterStory("Winter Frightland");
    EXPECT_FALSE(state->camHUD->visible);
    runFor(entered + 100 + kFrame - now);
    // Set to 1.5, then eased toward the rest zoom by the frame update.
    EXPECT_GT(state->camGame->zoom, 1.4);
    EXPECT_FALSE(state->camHUD->visible);
    runFor(entered + 920 - now);
    EXPECT_TRUE(state->camHUD->visible);
    runFor(entered + 900 + 2400 - now);
    EXPECT_FALSE(state->startedCountdown);
    runFor(entered + 900 + 2600 - now);
    EXPECT_TRUE(state->startedCountdown);
    EXPECT_DOUBLE_EQ(state->camGame->zoom, state->defaultCamZoom);
}

TEST_F(PlayStateIntro, FreePlayCountsDownAtOnce) {
    PlayState::SONG = emptyChart("Rival");
    Ref<PlayState> state = enter();
    EXPECT_TRUE(state->startedCountdown);
    EXPECT_FALSE(cover(*state, 0xFF000000u));
}

TEST_F(PlayStateIntro, TheFadeOnlyIntroCountsDownAfterItsFade) {
    Ref<PlayState> state = enterStory("Rival");
    runFor(2200);
    ASSERT_TRUE(box(*state));
    ASSERT_FALSE(state->startedCountdown);
    const double called = now;
    rt::Reflect::callMethod(Ref<rt::Object>(state), "veggieIntro", {rt::Dynamic()});
    Ref<NxSprite> black = cover(*state, 0xFF000000u);
    ASSERT_TRUE(black);
    runFor(called + 6 * 300 + 20 - now);
    EXPECT_FALSE(state->startedCountdown);
    runFor(called + 7 * 300 + 20 - now);
    EXPECT_TRUE(state->startedCountdown);
    EXPECT_LT(slotOf(*state, black), 0);
}
