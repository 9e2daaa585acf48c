// The song position as the menus set it, Conductor.songPosition = NxG.sound.music.time, in
// every step of the game loop on the injected clock, against the sample a sound card is
// playing (tests/support/ScriptedAudio.h): within half a millisecond and never going back,
// at 120 steps a second and at uneven frame times, across a pause and a resume.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "nexus/NxState.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Sound.h"
#include "runtime/Reflect.h"
#include "source/Conductor.h"
#include "tests/nexus/GameHarness.h"
#include "tests/support/ScriptedAudio.h"

namespace {

// Sets the song clock from the music first thing in its update, as the menus do.
class SongState : public NxState {
    RT_CLASS(SongState)
public:
    static inline std::function<void()> onStep;
    void update(Float elapsed) override {
        if (NxG::sound && NxG::sound->music) Conductor::songPosition = NxG::sound->music->get_time();
        if (onStep) onStep();
        NxState::update(elapsed);
    }
};
RT_REFLECT(SongState, "test.SongState", NxState) {
    r.factory();
}

} // namespace

TEST(SongPosition, FollowsTheMusicAtEveryStep) {
    struct Scenario {
        const char* name;
        std::vector<double> frames; // frame times, cycled
    };
    const Scenario scenarios[] = {{"120 frames a second", {1000.0 / 120}}, {"uneven frames", {7, 8.33, 25}}};
    auto pcm = std::make_shared<app::PcmBuffer>();
    pcm->samples.assign(size_t(app::kMixRate) * 10 * 2, 0.25f); // a 10-second track
    const double trackMs = 10000;

    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        scripted::Card card(scripted::randomJitter, 0);
        GameHarness harness;
        harness.start(&SongState::staticClass(), 120, 120);

        scripted::Follower follower;
        std::function<double()> truth;
        int steps = 0;
        SongState::onStep = [&] {
            if (!truth) return;
            ++steps;
            follower.check(card.now(), Conductor::songPosition, truth());
        };
        size_t frame = 0;
        double t = 0;
        auto runFrames = [&](double untilMs) {
            while (t < untilMs) {
                t += scenario.frames[frame++ % scenario.frames.size()];
                card.runUntil(t);
                harness.frameAt(t);
            }
        };

        runFrames(2000); // the device has been running for a while when the song starts
        card.expectVoice(0, pcm->frames());
        NxG::sound->playMusic(display::Sound::fromPcm(pcm), 1, false);
        const Ref<NxSound> music = NxG::sound->music;
        truth = [&] { return card.soundingMs(); };
        runFrames(6000);

        music->pause();
        const double paused = music->get_time();
        EXPECT_NEAR(paused, card.soundingMs(), 0.5);
        truth = [&] { return paused; };
        runFrames(7500);

        card.expectVoice(std::llround(paused * app::kMixRate / 1000), pcm->frames());
        music->resume();
        EXPECT_EQ(music->get_time(), paused); // no jump on resuming
        truth = [&] { return card.soundingMs(); };
        runFrames(7500 + trackMs - paused - 50); // up to just before the end

        EXPECT_GT(steps, 500); // frames of 25 ms run fewer steps: the loop caps what it catches up
        EXPECT_LE(follower.worst, 0.5);
        SongState::onStep = nullptr;
        music->stop();
        Conductor::songPosition = 0;
    }
}
