// The sound front end: the volume keys through scripted key events of a running game, the
// global volume arithmetic, music and recycling, the game object's calls at switches, resets
// and focus changes, and the saved volume and mute.

#include <gtest/gtest.h>

#include "nexus/input/keyboard/NxKey.h"
#include "nexus/sound/NxSoundGroup.h"
#include "nexus/system/ui/NxSoundTray.h"
#include "nexus/util/NxSave.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/nexus/sound/SaveDirectory.h"
#include "tests/nexus/sound/SoundFixture.h"

namespace {

// The save directory comes first: the game binds the engine's save as it starts.
struct KeyedGame : SaveDirectory, InputHarness {
    // Presses the keys together, lets the game see them down for two steps, then sends the
    // releases. It does not run the step that handles those releases, so the caller has to step
    // once more before checking anything.
    void release(std::initializer_list<Int> keys) {
        for (Int key : keys)
            headless.keyDown(next(), key);
        steps(2);
        for (Int key : keys)
            headless.keyUp(next(), key);
    }
};

} // namespace

TEST(SoundFrontEndKeys, AVolumeKeyActsOnReleaseAndShowsTheTray) {
    KeyedGame game;
    NxG::sound->set_volume(0.5);
    game.headless.keyDown(game.next(), NxKey::PLUS);
    // Samples the volume after each step, so a key that repeated while held would show up as a
    // change.
    const auto held = game.steps(5, [] { return NxG::sound->volume; });
    EXPECT_EQ(held, std::vector<Float>(5, 0.5));
    EXPECT_FALSE(game.game->soundTray->visible);
    game.headless.keyUp(game.next(), NxKey::PLUS);
    const auto after = game.steps(3, [] { return NxG::sound->volume; });
    // Three equal samples show that one release raises the volume by a single 0.1 and no more.
    EXPECT_EQ(after, std::vector<Float>(3, 0.6));
    EXPECT_TRUE(game.game->soundTray->visible);
    EXPECT_TRUE(game.game->soundTray->active);
}

TEST(SoundFrontEndKeys, MuteWinsAndAVolumeKeyUnmutes) {
    // Keys released together, with the mute state before and after. When a mute key is among them
    // only the mute toggles and the volume stays at 0.5, whichever key comes first in the list. A
    // volume key alone moves the volume by 0.1 and also clears the mute.
    struct Case {
        std::initializer_list<Int> keys;
        Bool mutedBefore, mutedAfter;
        Float volumeAfter;
    };
    const Case cases[] = {
        {{NxKey::ZERO, NxKey::PLUS}, false, true, 0.5},
        {{NxKey::NUMPADMINUS, NxKey::NUMPADZERO}, true, false, 0.5},
        {{NxKey::MINUS}, true, false, 0.4},
        {{NxKey::NUMPADPLUS}, true, false, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.keys.begin());
        // A new game for each case, so no key state or open tray is left from the one before.
        KeyedGame game;
        NxG::sound->set_volume(0.5);
        NxG::sound->muted = c.mutedBefore;
        game.release(c.keys);
        game.steps(1);
        EXPECT_EQ(NxG::sound->muted, c.mutedAfter);
        EXPECT_DOUBLE_EQ(NxG::sound->volume, c.volumeAfter);
    }
}

using SoundFrontEndTest = SoundFixture;

TEST_F(SoundFrontEndTest, TenStepsDoNotCancelExactly) {
    auto tray = make<NxSoundTray>();
    // Shows the tray so that its bars take up the current volume, then counts the fully opaque
    // ones.
    auto litBars = [&] {
        tray->show(true);
        Int lit = 0;
        for (const auto& bar : tray->_bars)
            lit += bar->alpha == 1;
        return lit;
    };
    struct Case {
        Float from, step, afterTen;
        Int barsAfterTen;
        Float afterEleven;
    };
    // Ten steps of 0.1 do not add up exactly in binary floating point. Going down leaves about
    // 1.4e-16, which lights no bar, and going up stops just short of 1, which still lights all
    // ten. The eleventh step overshoots and is clamped to exactly 0 or 1.
    const Case cases[] = {{1.0, -0.1, 1.3877787807814457e-16, 0, 0}, {0.0, 0.1, 0.9999999999999999, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        NxG::sound->set_volume(c.from);
        for (int i = 0; i < 10; ++i)
            NxG::sound->changeVolume(c.step);
        // Compared exactly on purpose: a volume rounded after each step would come out as 0 or 1
        // here.
        EXPECT_EQ(NxG::sound->volume, c.afterTen);
        EXPECT_EQ(litBars(), c.barsAfterTen);
        NxG::sound->changeVolume(c.step);
        EXPECT_EQ(NxG::sound->volume, c.afterEleven);
    }
}

TEST_F(SoundFrontEndTest, VolumeIsClampedAndTheHandlerHearsWhatIsAudible) {
    std::vector<Float> heard;
    NxG::sound->volumeHandler = [&](Float v) { heard.push_back(v); };
    EXPECT_EQ(NxG::sound->set_volume(1.5), 1);
    EXPECT_EQ(NxG::sound->volume, 1);
    NxG::sound->toggleMuted();
    NxG::sound->set_volume(0.3);
    NxG::sound->toggleMuted();
    // In order: 1.5 clamped to 1, then 0 on muting, 0 again because 0.3 is set while muted, and
    // 0.3 on unmuting. The volume itself is kept during the mute; only what the handler is told
    // becomes 0.
    EXPECT_EQ(heard, (std::vector<Float>{1, 0, 0, 0.3}));
}

TEST_F(SoundFrontEndTest, PlayMusicReusesTheMusicFromZero) {
    NxG::sound->playMusic(pcm(5000), 0.5);
    Ref<NxSound> music = NxG::sound->music;
    ASSERT_TRUE(music && music->get_playing());
    EXPECT_TRUE(music->persist);
    EXPECT_TRUE(music->looped);
    EXPECT_EQ(music->get_group(), NxG::sound->defaultMusicGroup);
    // Two steps: one pump of the headless device renders at most a second.
    step(600, {music});
    step(600, {music});
    EXPECT_EQ(music->get_time(), 1200);
    // The music object is kept and given the new clip, so references to it stay valid. The old
    // clip has to stop, which the single playing channel below confirms.
    NxG::sound->playMusic(pcm(3000), 1, false);
    EXPECT_EQ(NxG::sound->music, music);
    EXPECT_TRUE(music->get_playing());
    EXPECT_EQ(music->get_time(), 0);
    EXPECT_EQ(music->get_length(), 3000);
    EXPECT_EQ(display::SoundChannel::playingCount(), 1u);
    EXPECT_EQ(NxG::sound->list->length, 0); // the music is not in the list
}

// destroy(false) stands for a state switch and destroy(true) for a game reset. The first spares
// the music and sounds marked persist; the second spares neither.
TEST_F(SoundFrontEndTest, ASwitchFreesSoundsThatPlayReusesAndKeepsPersistentOnes) {
    Ref<NxSound> a = NxG::sound->play(pcm(5000), 0.7);
    Ref<NxSound> b = NxG::sound->play(pcm(5000));
    b->persist = true;
    NxG::sound->playMusic(pcm(5000));
    EXPECT_EQ(a->get_group(), NxG::sound->defaultSoundGroup);
    EXPECT_EQ(a->get_volume(), 0.7);
    NxG::sound->destroy(false);
    EXPECT_FALSE(a->exists);
    EXPECT_TRUE(b->get_playing());
    EXPECT_TRUE(NxG::sound->music->get_playing());
    // Only b is left: the freed sound has to leave its group as well.
    EXPECT_EQ(NxG::sound->defaultSoundGroup->sounds->size(), 1u);
    Ref<NxSound> c = NxG::sound->play(pcm(100));
    // The freed object is taken instead of a new one, so the list stays at two. Its volume must be
    // back at 1, not the 0.7 of its earlier use.
    EXPECT_EQ(c, a);
    EXPECT_EQ(NxG::sound->list->length, 2);
    EXPECT_EQ(c->get_volume(), 1);
    // A sound that plays out by itself is freed for the next play as well.
    for (int i = 0; i < 20; ++i)
        step(10, {c});
    EXPECT_FALSE(c->exists);
    EXPECT_EQ(NxG::sound->play(pcm(100)), c);
    // A game reset takes everything.
    NxG::sound->destroy(true);
    EXPECT_EQ(NxG::sound->music, nullptr);
    EXPECT_FALSE(b->exists);
    EXPECT_EQ(display::SoundChannel::playingCount(), 0u);
}

TEST_F(SoundFrontEndTest, LoadKeepsFinishedSoundsUntilASwitch) {
    // With nothing to load there is no sound object at all.
    EXPECT_EQ(NxG::sound->load(), nullptr);
    Ref<NxSound> first = NxG::sound->load(pcm(50), 1, false, nullptr, false, true);
    // 100 ms in all, twice the length of the clip. The sound stops playing but still exists, so
    // the next load cannot reuse it and has to add a second one.
    for (int i = 0; i < 10; ++i)
        step(10, {first});
    EXPECT_TRUE(first->exists);
    EXPECT_FALSE(first->get_playing());
    int loaded = 0;
    Ref<NxSound> second =
        NxG::sound->load(pcm(50), 1, false, nullptr, false, false, std::nullopt, nullptr, [&] { ++loaded; });
    EXPECT_NE(second, first);
    // The callback has already run when load returns, because the clip is passed in ready to use.
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(second->get_playing());
    EXPECT_EQ(NxG::sound->list->length, 2);
}

TEST_F(SoundFrontEndTest, PlayingAnUnknownIdAfterASwitchGivesASilentUsableSound) {
    Ref<NxSound> old = NxG::sound->play(pcm(5000));
    NxG::sound->destroy(false);
    // Being freed takes the transform away, so the next use of this object has to make a new one
    // before a volume can be applied.
    ASSERT_EQ(old->_transform, nullptr);
    Ref<NxSound> sound = NxG::sound->play(std::string("no/such/sound.ogg"), 0.3);
    // The freed object is reused although the sound cannot be found. It does not play and still
    // counts as free, yet it has a transform and takes the requested volume of 0.3.
    ASSERT_EQ(sound, old);
    EXPECT_FALSE(sound->get_playing());
    EXPECT_FALSE(sound->exists);
    ASSERT_NE(sound->_transform, nullptr);
    EXPECT_EQ(sound->get_volume(), 0.3);
    EXPECT_DOUBLE_EQ(sound->_transform->volume, 0.3);
    // The next play still finds it free.
    EXPECT_EQ(NxG::sound->play(pcm(100)), sound);
}

TEST_F(SoundFrontEndTest, FocusPausesAndResumesTheMusicAndTheList) {
    NxG::sound->playMusic(pcm(5000));
    Ref<NxSound> effect = NxG::sound->play(pcm(5000));
    Ref<NxSound> paused = NxG::sound->play(pcm(5000));
    step(300, {NxG::sound->music, effect, paused});
    // Paused by hand before the focus goes, so regaining the focus must leave it paused and resume
    // only what the focus loss had stopped.
    paused->pause();
    NxG::sound->onFocusLost();
    EXPECT_EQ(display::SoundChannel::playingCount(), 0u);
    // A second passes while nothing plays, so positions that are still 300 afterwards show that
    // the sounds were held, not running on unheard.
    step(1000);
    NxG::sound->onFocus();
    EXPECT_EQ(NxG::sound->music->_channel->get_position(), 300);
    EXPECT_EQ(effect->_channel->get_position(), 300);
    EXPECT_FALSE(paused->get_playing());
}

TEST(SoundFrontEndSave, VolumeAndMuteSurviveARestartThroughTheGameSave) {
    SaveDirectory saves;
    // The test replaces the global save and sound front end with its own and hands the old ones
    // back in its last two lines.
    Ref<NxSave> oldSave = NxG::save;
    Ref<SoundFrontEnd> oldFront = NxG::sound;
    // First run: the engine's save first, then the game's, into which the tray writes.
    NxG::save = make<NxSave>();
    NxG::save->bind(std::string("nexus"));
    NxG::sound = make<SoundFrontEnd>();
    // Bound after the front end was made, so the volume and mute set below go into the game's save
    // and not into the engine's.
    NxG::save->bind(std::string("tuvolo"), std::string("corvane"));
    NxG::sound->set_volume(0.3);
    NxG::sound->muted = true;
    auto tray = make<NxSoundTray>();
    tray->show(true);
    // Runs the tray until it has hidden itself, since only then are the settings written. The
    // count of 200 bounds the loop if it never hides.
    for (int i = 0; i < 200 && tray->active; ++i)
        tray->update(10);
    EXPECT_FALSE(tray->active);
    // Without this the second run could be served from memory, and the test would not show that
    // the values had been stored.
    display::SharedObject::dropCache();

    // Second run: the engine's save knows nothing; the game's does once it is bound again.
    NxG::save = make<NxSave>();
    NxG::save->bind(std::string("nexus"));
    NxG::sound = make<SoundFrontEnd>();
    // Volume 1 and no mute are what a front end starts with when its save holds neither value.
    EXPECT_EQ(NxG::sound->volume, 1);
    EXPECT_FALSE(NxG::sound->muted);
    NxG::save->bind(std::string("tuvolo"), std::string("corvane"));
    NxG::sound->loadSavedPrefs();
    EXPECT_DOUBLE_EQ(NxG::sound->volume, 0.3);
    EXPECT_TRUE(NxG::sound->muted);

    // Values that are not what the engine wrote are clamped or left alone.
    struct Case {
        rt::Dynamic volume;
        Float expected;
    };
    const Case cases[] = {
        {rt::Dynamic(4.0), 1}, {rt::Dynamic(-2), 0}, {rt::Dynamic("loud"), 0.5}, {rt::Dynamic(), 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume.toString());
        // Set afresh for each row, so a value that was left alone shows as 0.5 and not as the
        // previous row's result.
        NxG::sound->set_volume(0.5);
        NxG::save->data.set("volume", c.volume);
        NxG::sound->loadSavedPrefs();
        EXPECT_EQ(NxG::sound->volume, c.expected);
    }
    NxG::save = oldSave;
    NxG::sound = oldFront;
}

TEST(SoundFrontEndInGame, TheGameObjectDrivesTheSoundsAndTheTray) {
    KeyedGame game;
    NxG::sound->playMusic(SoundFixture::pcm(20000));
    Ref<NxSound> music = NxG::sound->music;
    Ref<NxSound> effect = NxG::sound->play(SoundFixture::pcm(20000));
    game.steps(12);
    // Both sounds were started before the same steps and must therefore agree. The value is kept
    // as the lower bound for the music's position after the focus returns.
    const Float heard = music->get_time(); // sampled by the steps
    EXPECT_GT(heard, 0);
    EXPECT_EQ(effect->get_time(), heard);

    game.headless.focusLost(game.next());
    game.headless.runFrames(5);
    EXPECT_FALSE(music->get_playing());
    EXPECT_FALSE(effect->get_playing());
    game.headless.focusGained(game.next());
    game.headless.runFrames(1);
    EXPECT_TRUE(music->get_playing());
    // Not required to be greater: one frame after the focus returns the sampled time may not have
    // moved yet, but it must not have gone back.
    EXPECT_GE(music->get_time(), heard);

    NxG::switchState(make<ProbeState>());
    game.steps(1);
    // The switch frees the effect, while the music carries on as the same object.
    EXPECT_FALSE(effect->exists);
    EXPECT_TRUE(music->get_playing());
    EXPECT_EQ(NxG::sound->music, music);

    // The tray animates on the frame events and writes the engine's save once hidden.
    game.release({NxKey::MINUS});
    // The key's release is only queued so far; this step handles it, lowers the volume and brings
    // up the tray.
    game.steps(1);
    Ref<NxSoundTray> tray = game.game->soundTray;
    EXPECT_TRUE(tray->visible);
    // Long enough for the tray to be shown, slide away and save.
    game.headless.runFrames(120 * 2);
    EXPECT_FALSE(tray->visible);
    EXPECT_FALSE(tray->active);
    // One step down from full volume: 1 - 0.1 = 0.9.
    EXPECT_DOUBLE_EQ(NxG::save->data.get("volume").toFloat(), 0.9);
    // A resize centres it again on the stage, the game's offset taken into account.
    EXPECT_EQ(tray->x, 0.5 * (1280 - 160));
    game.headless.resize(game.next(), 1600, 600); // the scale mode centres the game
    game.headless.runFrames(1);
    EXPECT_GT(game.game->x, 0);
    // The tray is placed relative to the game, so the game's own offset is taken off the stage
    // position: 0.5 * (1600 - 160) = 720, less game->x. The 160 is the tray's width as drawn, at
    // scale 2.
    EXPECT_DOUBLE_EQ(tray->x, 0.5 * (1600 - 160) - game.game->x);
    EXPECT_EQ(tray->scaleX, 2);

    // The flag is acted on in the next step. Unlike the switch above, a reset also ends the music.
    game.game->_resetGame = true;
    game.steps(1);
    EXPECT_EQ(NxG::sound->music, nullptr);
    EXPECT_FALSE(music->exists);
    EXPECT_EQ(display::SoundChannel::playingCount(), 0u);
}
