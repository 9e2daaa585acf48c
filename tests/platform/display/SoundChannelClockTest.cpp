// A channel's position against the sample a sound card is playing (tests/support/ScriptedAudio.h):
// read at the game's steps, evenly or unevenly spaced, it stays within half a millisecond of
// the sample sounding and never goes back, also across a pause and a resume.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/display/SoundChannel.h"
#include "tests/support/ScriptedAudio.h"

using app::kMixRate;
using display::SoundChannel;

TEST(SoundChannelClock, FollowsTheSoundingSampleWithinHalfAMillisecond) {
    struct Scenario {
        const char* name;
        std::vector<double> steps; // game frame times, cycled
        scripted::Jitter jitter;
        double drift;
    };
    const std::vector<Scenario> scenarios = {
        {"120 steps a second, random jitter", {1000.0 / 120}, scripted::randomJitter, 0},
        {"uneven steps, random jitter", {7, 8.33, 25}, scripted::randomJitter, 0},
        {"uneven steps, alternating early and late",
         {7, 8.33, 25},
         [](int64_t k) { return k % 2 ? 0.05 : -0.05; },
         0},
        {"120 steps a second, runs of late then early callbacks",
         {1000.0 / 120},
         [](int64_t k) { return (k / 10) % 2 ? 0.05 : -0.05; },
         0},
        {"a card clock 100 ppm fast", {7, 8.33, 25}, scripted::randomJitter, 1e-4},
        {"a card clock 100 ppm slow", {1000.0 / 120}, scripted::randomJitter, -1e-4},
    };
    auto pcm = std::make_shared<app::PcmBuffer>();
    pcm->samples.assign(size_t(kMixRate) * 10 * 2, 0.25f); // a 10-second track
    const double trackMs = 10000;

    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        scripted::Card card(scenario.jitter, scenario.drift);
        card.runUntil(2000); // the device has been running for a while when the song starts
        card.expectVoice(0, pcm->frames());
        auto channel = SoundChannel::start(pcm, 0, 0, 1, 0);
        ASSERT_TRUE(channel);

        scripted::Follower follower;
        size_t step = 0;
        auto runSteps = [&](double untilMs, const std::function<double()>& truth) {
            while (card.now() < untilMs) {
                card.runUntil(card.now() + scenario.steps[step++ % scenario.steps.size()]);
                follower.check(card.now(), channel->get_position(), truth());
            }
        };

        // Plays 4 s, pauses for 1.5 s, resumes from where it stopped and plays to the end.
        runSteps(6000, [&] { return card.soundingMs(); });
        channel->stop();
        const double paused = channel->get_position();
        EXPECT_NEAR(paused, card.soundingMs(), 0.5);
        runSteps(7500, [&] { return paused; });

        const int64_t resumeFrame = std::llround(paused * kMixRate / 1000);
        card.expectVoice(resumeFrame, pcm->frames());
        channel = SoundChannel::start(pcm, resumeFrame, 0, 1, 0);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->get_position(), paused); // no jump on resuming
        runSteps(7500 + trackMs - paused + 100, [&] { return card.soundingMs(); });
        EXPECT_DOUBLE_EQ(channel->get_position(), trackMs);
        EXPECT_LE(follower.worst, 0.5);
        channel->stop();
    }
}
