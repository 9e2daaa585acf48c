// The game-over screen over the running play screen: the dead character and the sound names
// by the chart's player, the cheer and its odds, the camera that follows from the twelfth frame
// of the death on, the game-over music in the frame the death ends, the lead character's sad
// sprite, and the two ways out: the retry through the loading helper and back to the menu.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "nexus/NxCamera.h"
#include "nexus/math/NxRandom.h"
#include "source/FreeplayState.h"
#include "source/GameOverSubstate.h"
#include "source/Replay.h"
#include "source/StoryMenuState.h"
#include "tests/source/PlayInputFixture.h"

// Each test reaches the screen by a real death in a running song, so the play screen underneath
// stays the current state and the game-over screen is its substate. Times passed to runFor are in
// milliseconds.
class GameOverScreen : public PlayInputFixture {
protected:
    static constexpr int kEscape = 27, kEnter = 13;

    // The song started with that player, then health runs out; the screen opens in the next step.
    Ref<GameOverSubstate> die(const std::string& player1, Ref<PlayState>* played = nullptr) {
        // Only the player changes in the chart. The optional played receives the play screen that
        // died, which the retry tests need to tell the new one from the old. A null return, from a
        // failed start or from a substate of another kind, is caught by the caller's ASSERT_TRUE.
        rt::Dynamic c = chart();
        c.set("player1", player1);
        Ref<PlayState> state = startPlay(c);
        if (played) *played = state;
        if (!state) return nullptr;
        state->health = 0;
        frames(2);
        return std::dynamic_pointer_cast<GameOverSubstate>(state->subState);
    }
    // Which cheer plays is drawn at random, so all four are counted; a result of 1 means exactly
    // one of them is sounding.
    static Int cheers() {
        Int count = 0;
        for (const char* name : {"Cheer1", "Cheer2", "Cheer3", "Cheer4"})
            count += playingSounds(Paths::sound(name));
        return count;
    }
    // True only while the music is playing, and compares the loaded sound itself with the one the
    // assets give for the key. Missing or stopped music counts as false.
    static bool musicIs(const std::string& key) {
        const Ref<NxSound>& music = NxG::sound->music;
        return music && music->get_playing() &&
               music->_sound == display::Assets::getSound(Paths::musicPath(key));
    }
};

TEST_F(GameOverScreen, TheChartsPlayerChoosesTheDeadCharacterAndTheSounds) {
    struct Case {
        const char* player1;
        const char* daBf;
        const char* suffix;
        Int cheers;
    };
    // Only the pixel player has a dead character and a suffix of its own here, and it gets no
    // cheer. The other two share plain "bf" and the unsuffixed sounds, whatever the chart calls
    // them.
    for (const Case& c : {Case{"bf-pixel", "bf-pixel-dead", "-pixel", 0}, Case{"bf-voca", "bf", "", 1},
                          Case{"dad", "bf", "", 1}}) {
        SCOPED_TRACE(c.player1);
        Ref<GameOverSubstate> screen = die(c.player1);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->daBf, c.daBf);
        EXPECT_EQ(screen->stageSuffix, c.suffix);
        EXPECT_EQ(screen->bf->curCharacter, c.daBf);
        EXPECT_FALSE(screen->reeloo);
        EXPECT_EQ(playingSounds(Paths::sound(std::string("tvr_loss_sfx") + c.suffix)), 1);
        EXPECT_EQ(Conductor::bpm, 100);
        EXPECT_FALSE(NxG::camera->target);
        EXPECT_EQ(screen->bf->currentAnimName(), "firstDeath");

        // The two checks stand on either side of the 2 s mark: about 1900 ms after the death
        // nothing may sound, and at about 2100 ms the cheer has begun.
        runFor(1900);
        EXPECT_EQ(cheers(), 0) << "not before 2 s";
        runFor(200);
        EXPECT_EQ(cheers(), c.cheers);
    }
}

TEST_F(GameOverScreen, TheCheerOdds) {
    std::array<int, 4> counts{};
    // A fixed seed gives the same draws in every run, so the tolerance below cannot fail by chance
    // now and then.
    NxG::random->set_internalSeed(20240611);
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i)
        ++counts[size_t(GameOverSubstate::drawCheer().back() - '1')];
    const double expected[] = {0.06, 0.20, 0.14, 0.60}; // Cheer1 .. Cheer4
    // 0.01 of 20000 draws is 200 draws either way; for Cheer4 that accepts counts from 11800 to
    // 12200.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(counts[i] / double(kDraws), expected[i], 0.01) << "Cheer" << i + 1;
}

TEST_F(GameOverScreen, TheCameraFollowsFromTheTwelfthFrameAndTheMusicStartsAsTheDeathEnds) {
    Ref<GameOverSubstate> screen = die("bf");
    ASSERT_TRUE(screen);
    const Ref<Boyfriend> bf = screen->bf;
    bool sawTwelve = false, musicAtEnd = false;
    int frame12 = -1, ended = -1;
    // The cap turns a death that never ends into a failed check instead of an endless loop.
    for (int i = 0; i < 2000 && bf->currentAnimName() == "firstDeath"; ++i) {
        frame();
        const Int at = bf->animation->_curAnim->curFrame;
        // The frame just run may already have switched to the next animation, whose frame numbers
        // say nothing about the death, so the loop stops before using them.
        if (bf->currentAnimName() != "firstDeath") break;
        if (at < 12 && !bf->currentAnimFinished()) {
            EXPECT_FALSE(NxG::camera->target) << "frame " << at;
        }
        // One animation frame can last several game frames, so only the first sight of 12 is
        // recorded.
        if (at == 12 && !sawTwelve) {
            sawTwelve = true;
            frame12 = i;
            EXPECT_EQ(NxG::camera->target, screen->camFollow);
            EXPECT_EQ(NxG::camera->followLerp, 0.01);
        }
        if (bf->currentAnimFinished()) {
            ended = i;
            musicAtEnd = musicIs("gameOver");
            EXPECT_LT(NxG::sound->music->get_time(), 50) << "just started";
        }
    }
    EXPECT_TRUE(sawTwelve);
    EXPECT_GT(frame12, 0);
    // ended starts at -1, so this also fails when the death never finished within the loop.
    ASSERT_GT(ended, frame12);
    EXPECT_TRUE(musicAtEnd) << "in the frame the death ends";
    frame();
    EXPECT_EQ(bf->currentAnimName(), "deathLoop");
    runFor(1000);
    EXPECT_TRUE(musicIs("gameOver"));
    // A restart in every frame would keep the time near 0; after 1000 ms of play it has to be past
    // 900.
    EXPECT_GT(NxG::sound->music->get_time(), 900) << "started once, not in every frame";
    EXPECT_EQ(Conductor::songPosition, NxG::sound->music->get_time()) << "the beat clock follows it";
}

TEST_F(GameOverScreen, TheLeadCharacterShowsItsSadSpriteAndStillRetries) {
    Ref<PlayState> state;
    Ref<GameOverSubstate> screen = die("rilo", &state);
    ASSERT_TRUE(screen) << "the missing first graphic ends nothing";
    EXPECT_EQ(screen->daBf, "rilo");
    EXPECT_EQ(screen->stageSuffix, "-rilo");
    ASSERT_TRUE(screen->reeloo);
    // Kept in a reference of its own, so every later check, the camera target included, is against
    // the same sprite object.
    const Ref<NxSprite> sad = screen->reeloo;
    EXPECT_EQ(sad->animation->get_name(), "sad");
    EXPECT_EQ(NxG::camera->target, sad);
    EXPECT_EQ(playingSounds(Paths::sound("tvr_loss_sfx-rilo")), 1);

    // Faded out, shown and faded again at 0.5 s, then shown for good at 1.35 s.
    runFor(450);
    EXPECT_EQ(sad->alpha, 0);
    // About 550 ms in, the second fade is under way and alpha lies between the two ends. The next
    // step, to about 1550 ms, is past 1.35 s, and the one after that shows that no fade comes
    // back.
    runFor(100);
    EXPECT_GT(sad->alpha, 0.5);
    EXPECT_LT(sad->alpha, 1);
    runFor(1000);
    EXPECT_EQ(sad->alpha, 1);
    runFor(1500);
    EXPECT_EQ(sad->alpha, 1);
    EXPECT_EQ(NxG::camera->target, sad) << "never the death's camera target";
    EXPECT_FALSE(musicIs("gameOver-rilo")) << "no death ends, so no game-over music";

    press(kEnter);
    frame();
    EXPECT_TRUE(screen->isEnding);
    EXPECT_EQ(playingSounds(Paths::musicPath("gameOverEnd-rilo")), 1);
    press(kEnter);
    frame();
    EXPECT_EQ(playingSounds(Paths::musicPath("gameOverEnd-rilo")), 1) << "a second accept does nothing";

    // Delay and fade end 2.7 s after the accept: at about 2600 ms the old play screen is still
    // current, and 200 ms later the new one has replaced it.
    runFor(2600);
    EXPECT_EQ(NxG::get_state(), state) << "0.7 s, then a 2 s fade";
    runFor(200);
    Ref<PlayState> retried = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(retried);
    EXPECT_NE(retried, state);
    EXPECT_EQ(PlayState::SONG.get("player1").toString(), "rilo") << "the same chart";
    EXPECT_EQ(Paths::currentLevel, std::optional<std::string>("week0")) << "through the loading helper";
}

TEST_F(GameOverScreen, BackDuringTheRetryReachesTheMenuAndEndsTheReplay) {
    for (bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "free play");
        PlayState::isStoryMode = story;
        // Set again in each round, because leaving for the menu clears loadRep.
        PlayState::rep = make<Replay>("na");
        PlayState::loadRep = true;
        Ref<GameOverSubstate> screen = die("bf");
        ASSERT_TRUE(screen);
        EXPECT_TRUE(PlayState::loadRep) << "dying ends nothing yet";
        press(kEnter);
        // 1000 ms is beyond the 0.7 s delay, so the escape arrives during the fade, when the retry
        // is already on its way.
        runFor(1000); // the fade runs
        press(kEscape);
        frames(2);
        const Ref<NxState> menu = NxG::get_state();
        EXPECT_TRUE(story ? bool(std::dynamic_pointer_cast<StoryMenuState>(menu))
                          : bool(std::dynamic_pointer_cast<FreeplayState>(menu)));
        EXPECT_FALSE(PlayState::loadRep);
        // This brings the time since the accept to about 3.5 s, well past the 2.7 s at which the
        // retry would have replaced the menu.
        runFor(2500);
        EXPECT_EQ(NxG::get_state(), menu) << "no retry after all";
    }
    // The flag is static and would otherwise carry story mode into later tests.
    PlayState::isStoryMode = false;
}

TEST_F(GameOverScreen, ARetryPlaysTheReplayAgain) {
    PlayState::rep = make<Replay>("na");
    PlayState::loadRep = true;
    Ref<PlayState> state;
    Ref<GameOverSubstate> screen = die("bf", &state);
    ASSERT_TRUE(screen);
    press(kEnter);
    runFor(2800);
    Ref<PlayState> retried = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(retried);
    EXPECT_NE(retried, state);
    // The same flag that the way back to the menu clears has to survive a retry; botPlay shows
    // that the new play screen acted on it.
    EXPECT_TRUE(PlayState::loadRep);
    EXPECT_TRUE(PlayStateChangeables::botPlay);
}
