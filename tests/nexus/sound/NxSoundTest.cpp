// Sound objects and groups on the headless audio device: effective volume, the rules of
// play, pause, seek and completion the song clock rests on, focus, groups and fades.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "nexus/NxObject.h"
#include "nexus/sound/NxSoundGroup.h"
#include "platform/display/Assets.h"
#include "platform/display/SoundTransform.h"
#include "tests/nexus/sound/SoundFixture.h"

using NxSoundTest = SoundFixture;

TEST_F(NxSoundTest, EffectiveVolumeMultipliesGlobalGroupOwnAndMute) {
    struct Case {
        Float global, groupVolume, own;
        Bool muted;
        Float effective;
    };
    const Case cases[] = {
        {0.5, 0.5, 0.8, false, 0.2}, {0.5, 0.5, 0.8, true, 0}, {1, 2, 0.3, false, 0.6}, {1, 1, 1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effective);
        NxG::sound->set_volume(c.global);
        NxG::sound->muted = c.muted;
        auto group = make<NxSoundGroup>(c.groupVolume);
        auto sound = loaded(1000);
        sound->set_volume(c.own);
        sound->set_group(group);
        sound->play();
        step(10, {sound});
        EXPECT_DOUBLE_EQ(sound->effectiveVolume(), c.effective);
        EXPECT_DOUBLE_EQ(sound->_channel->get_soundTransform()->volume, c.effective);
        EXPECT_EQ(group->volume, c.groupVolume); // group volumes are not clamped
        sound->destroy();
    }
}

TEST_F(NxSoundTest, OwnVolumeIsClampedButTheSetterReturnsItsArgument) {
    auto sound = loaded(100);
    EXPECT_EQ(sound->set_volume(1.7), 1.7);
    EXPECT_EQ(sound->get_volume(), 1);
    EXPECT_EQ(sound->set_volume(-0.5), -0.5);
    EXPECT_EQ(sound->get_volume(), 0);
    // A group change is heard at once, also by a sound that is not playing.
    auto group = make<NxSoundGroup>();
    sound->set_volume(0.5);
    sound->set_group(group);
    group->set_volume(2);
    EXPECT_EQ(sound->_transform->volume, 1);
}

TEST_F(NxSoundTest, PlayOnAPlayingSoundChangesNothing) {
    auto sound = loaded(2000);
    EXPECT_EQ(sound->endTime, sound->get_length()); // a load ends at the length
    EXPECT_EQ(sound->get_length(), 2000);
    sound->play(false, 0, 1500.0);
    step(100, {sound});
    sound->play(false, 700, 300.0);
    EXPECT_EQ(sound->endTime, 1500);
    EXPECT_EQ(sound->get_time(), 100);
    EXPECT_EQ(sound->_channel->get_position(), 100);
    // A plain play starts afresh without an end time: only the end of the data ends it.
    sound->stop();
    sound->play();
    EXPECT_FALSE(sound->endTime.has_value());
}

TEST_F(NxSoundTest, PausedSoundsResumeWhereTheyPausedUnlessForced) {
    struct Case {
        Bool force;
        Float startTime, expected;
    };
    const Case cases[] = {{false, 5000, 300}, {true, 100, 100}, {true, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startTime);
        auto sound = loaded(10000);
        sound->play();
        step(300, {sound});
        sound->pause();
        EXPECT_FALSE(sound->get_playing());
        EXPECT_EQ(sound->get_time(), 300);
        step(500, {sound}); // paused: the position stays
        sound->play(c.force, c.startTime);
        EXPECT_EQ(sound->get_time(), c.expected);
        EXPECT_EQ(sound->_channel->get_position(), c.expected);
        step(50, {sound});
        EXPECT_EQ(sound->get_time(), c.expected + 50);
        sound->destroy();
    }
}

TEST_F(NxSoundTest, SeekingStoresTheTimeAndRestartsOnlyAPlayingSound) {
    auto sound = loaded(5000);
    EXPECT_EQ(sound->set_time(400), 400);
    EXPECT_EQ(sound->get_time(), 400);
    EXPECT_FALSE(sound->get_playing());
    sound->resume(); // not paused: nothing
    EXPECT_FALSE(sound->get_playing());
    sound->play();
    EXPECT_EQ(sound->get_time(), 0);
    step(100, {sound});
    sound->set_time(2500);
    EXPECT_EQ(sound->get_time(), 2500);
    EXPECT_EQ(sound->_channel->get_position(), 2500);
    step(100, {sound});
    EXPECT_EQ(sound->get_time(), 2600);
    // A paused sound resumes at the time it was given.
    sound->pause();
    sound->set_time(1000);
    sound->resume();
    EXPECT_EQ(sound->_channel->get_position(), 1000);
}

TEST_F(NxSoundTest, ALoopWithAnEndTimeCompletesOncePerPassBeforeRestarting) {
    auto sound = loaded(1000, true);
    sound->loopTime = 20;
    std::vector<Float> completions; // the time at each completion
    sound->onComplete = [&] { completions.push_back(sound->get_time()); };
    sound->play(false, 0, 100.0);
    for (int i = 0; i < 10; ++i)
        step(10, {sound});
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], 100);
    EXPECT_EQ(sound->get_time(), 20); // restarted at the loop time, end time kept
    EXPECT_EQ(sound->endTime, 100);
    for (int i = 0; i < 8; ++i)
        step(10, {sound});
    EXPECT_EQ(completions.size(), 2u);
    EXPECT_TRUE(sound->get_playing());
}

TEST_F(NxSoundTest, AFinishedSoundExistsAtZeroUnlessItDestroysItself) {
    for (Bool autoDestroy : {false, true}) {
        SCOPED_TRACE(autoDestroy);
        auto sound = loaded(100, false, autoDestroy);
        int completions = 0;
        sound->onComplete = [&] { ++completions; };
        sound->play(); // no end time: the end of the data completes it
        for (int i = 0; i < 20; ++i)
            step(10, {sound});
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(sound->get_playing());
        EXPECT_FALSE(sound->active);
        EXPECT_EQ(sound->exists, !autoDestroy);
        EXPECT_EQ(sound->get_time(), 0);
    }
}

// A completion callback may drop the last reference to its sound; the sound's own update,
// reached through a plain pointer as a group reaches its members, must not read it afterwards.
TEST_F(NxSoundTest, ACompletionMayDropTheLastReferenceToItsSound) {
    for (Bool looped : {false, true}) {
        SCOPED_TRACE(looped);
        auto sound = loaded(1000, looped);
        WeakRef<NxSound> watch = sound;
        NxSound* raw = sound.get();
        int completions = 0;
        sound->onComplete = [&] {
            ++completions;
            sound.reset();
        };
        sound->play(false, 0, 50.0);
        for (int i = 0; i < 10 && !watch.expired(); ++i) {
            now += 10;
            display::SoundChannel::pumpEvents();
            raw->update(0.01);
        }
        EXPECT_EQ(completions, 1);
        EXPECT_TRUE(watch.expired());
    }
}

// A NaN volume reads as 0, here and globally, and the volume keys can raise it again.
TEST_F(NxSoundTest, ANaNVolumeReadsAsZero) {
    auto sound = loaded(100);
    sound->set_volume(std::nan(""));
    EXPECT_EQ(sound->get_volume(), 0);
    NxG::sound->set_volume(std::nan(""));
    EXPECT_EQ(NxG::sound->volume, 0);
    NxG::sound->changeVolume(0.1);
    EXPECT_NEAR(NxG::sound->volume, 0.1, 1e-12);
}

TEST_F(NxSoundTest, FocusResumesOnlyWhatWasPlaying) {
    enum class Before { Playing, Paused, Stopped };
    struct Case {
        Before before;
        Bool playingAfter;
        Float time;
    };
    const Case cases[] = {
        {Before::Playing, true, 400}, {Before::Paused, false, 400}, {Before::Stopped, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        auto sound = loaded(5000);
        sound->play();
        step(400, {sound});
        if (c.before == Before::Paused) sound->pause();
        if (c.before == Before::Stopped) sound->stop();
        sound->onFocusLost();
        EXPECT_FALSE(sound->get_playing());
        step(1000, {sound});
        sound->onFocus();
        EXPECT_EQ(sound->get_playing(), c.playingAfter);
        EXPECT_EQ(sound->get_time(), c.time);
        if (c.playingAfter) {
            EXPECT_EQ(sound->_channel->get_position(), 400);
        }
        sound->destroy();
    }
}

TEST_F(NxSoundTest, ASoundBelongsToOneGroupAtATime) {
    auto a = make<NxSoundGroup>();
    auto b = make<NxSoundGroup>(0.5);
    auto sound = loaded(100);
    EXPECT_TRUE(a->add(sound));
    EXPECT_FALSE(a->add(sound));
    sound->set_group(b);
    EXPECT_TRUE(a->sounds->empty());
    ASSERT_EQ(b->sounds->size(), 1u);
    EXPECT_EQ(b->sounds->at(0), sound);
    EXPECT_EQ(sound->get_group(), b);
    EXPECT_EQ(sound->_transform->volume, 0.5);
    EXPECT_TRUE(a->add(sound)); // through the other side
    EXPECT_TRUE(b->sounds->empty());
    EXPECT_FALSE(b->remove(sound));
    EXPECT_TRUE(a->remove(sound));
    EXPECT_TRUE(a->sounds->empty());
    EXPECT_EQ(sound->get_group(), nullptr);
}

TEST_F(NxSoundTest, FadesDriveTheVolumeAndANewFadeCancelsTheOld) {
    auto sound = loaded(10000);
    sound->play();
    sound->fadeOut(0.1);
    for (int i = 0; i < 12; ++i)
        step(10, {sound});
    EXPECT_EQ(sound->get_volume(), 0);
    EXPECT_TRUE(sound->get_playing()); // a fade-out does not stop the sound
    EXPECT_EQ(sound->_channel->get_soundTransform()->volume, 0);

    auto quiet = loaded(10000);
    quiet->fadeIn(0.1, 0, 1);
    EXPECT_TRUE(quiet->get_playing()); // started from 0 ms before the fade
    EXPECT_EQ(quiet->get_time(), 0);
    step(50, {quiet});
    EXPECT_NEAR(quiet->get_volume(), 0.5, 1e-9);
    Ref<NxTween> first = quiet->fadeTween;
    quiet->fadeOut(1, 0.4);
    EXPECT_FALSE(first->active);
    for (int i = 0; i < 120; ++i)
        step(10, {quiet});
    EXPECT_NEAR(quiet->get_volume(), 0.4, 1e-9);
}

// A fade of no length (0, below 0, NaN, or too small to divide by) reaches its volume at the
// first step and calls back once.
TEST_F(NxSoundTest, AFadeOfNoLengthEndsAtOnce) {
    for (Float duration : {0.0, std::nan(""), -1.0, 1e-300}) {
        SCOPED_TRACE(duration);
        auto sound = loaded(10000);
        sound->play();
        int calls = 0;
        sound->fadeOut(duration, 0.25, [&calls](NxTween*) { ++calls; });
        for (int i = 0; i < 3; ++i)
            step(10, {sound});
        EXPECT_EQ(sound->get_volume(), 0.25);
        EXPECT_EQ(calls, 1);
        sound->fadeIn(duration, 0, 0.5);
        step(10, {sound});
        EXPECT_EQ(sound->get_volume(), 0.5);
        sound->destroy();
    }
}

TEST_F(NxSoundTest, ProximityScalesTheVolumeAndPan) {
    struct Case {
        Float targetX, radius;
        Float factor, pan;
    };
    // Without a radius the sound plays as if it had no target.
    const Case cases[] = {{25, 100, 0.75, -0.25}, {-50, 100, 0.5, 0.5}, {150, 100, 0, -1}, {25, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.targetX);
        auto target = make<NxObject>(c.targetX, 0);
        auto sound = loaded(1000);
        sound->proximity(0, 0, target, c.radius);
        sound->play();
        step(10, {sound});
        EXPECT_DOUBLE_EQ(sound->_volumeAdjust, c.factor);
        EXPECT_DOUBLE_EQ(sound->_transform->pan, c.pan);
        EXPECT_DOUBLE_EQ(sound->_channel->get_soundTransform()->volume, c.factor);
        EXPECT_EQ(sound->amplitude > 0, c.factor > 0);
        sound->destroy();
    }
}

TEST_F(NxSoundTest, DestroyCancelsTheFadeSoARecycledSoundKeepsItsVolume) {
    auto sound = loaded(10000);
    sound->play();
    sound->fadeOut(1);
    step(100, {sound});
    Ref<NxTween> fade = sound->fadeTween;
    sound->destroy();
    EXPECT_FALSE(fade->active);
    // Loaded again for another use, as the front end's recycling does.
    sound->loadEmbedded(pcm(10000));
    sound->set_volume(1);
    sound->play();
    for (int i = 0; i < 10; ++i)
        step(100, {sound});
    EXPECT_EQ(sound->get_volume(), 1);
    EXPECT_EQ(sound->_channel->get_soundTransform()->volume, 1);
}

TEST_F(NxSoundTest, AGroupMayOutliveTheTransformsOfItsMembers) {
    auto group = make<NxSoundGroup>();
    auto sound = loaded(1000);
    sound->set_group(group);
    sound->destroy(); // a group the front end does not know keeps listing it
    ASSERT_EQ(group->sounds->size(), 1u);
    EXPECT_EQ(sound->_transform, nullptr);
    group->set_volume(0.5);
    sound->updateTransform();
    EXPECT_EQ(sound->_transform, nullptr);
}

TEST(NxSoundOnSdl, ASongFromThePackStartsAtFiveSecondsAndNeverRunsBackwards) {
    ASSERT_TRUE(std::filesystem::exists("manifest/songs.json")) << "the asset pack is not built";
    display::Assets::reset();
    display::Assets::libraryPaths["songs"] = "./manifest/songs.json";
    app::AudioMixer::shared().reset();
    auto device = app::SdlAudioDevice::open(nullptr);
    ASSERT_TRUE(device);
    auto song = make<NxSound>();
    song->loadEmbedded("songs:assets/songs/tutorial/Inst.ogg");
    ASSERT_GT(song->get_length(), 6000);
    song->play(false, 5000);
    EXPECT_EQ(song->get_time(), 5000);
    Float last = 5000;
    const auto started = std::chrono::steady_clock::now();
    const auto waitedMs = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    // At least 60 reads; on a loaded machine the device's thread may not have taken a buffer
    // by then, so the reads go on until it has (three minutes at most: only a hang reaches that).
    for (int i = 0; i < 60 || (last == 5000 && waitedMs() < 180000); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        display::SoundChannel::pumpEvents();
        song->update(0);
        ASSERT_GE(song->get_time(), last);
        last = song->get_time();
    }
    EXPECT_GT(last, 5000);
    // The card plays in real time: a loaded machine stretches the loop, not the song.
    EXPECT_LT(last, 5000 + waitedMs() + 500);
    song->destroy();
    device.reset();
    app::AudioMixer::shared().setClock(nullptr);
    display::Assets::reset();
}
