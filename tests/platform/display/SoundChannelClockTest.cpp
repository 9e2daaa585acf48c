// A channel's position against the sample a sound card is playing: a scripted device pulls
// 512-frame chunks whose callbacks come early and late by up to 5 % of a chunk (as SDL's dummy
// driver does), and plays each chunk after the one handed before it. The game reads the
// position at its steps, evenly or unevenly spaced; it must stay within half a millisecond of
// the sample sounding and never go back, also across a pause and a resume.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/app/AudioDevice.h"
#include "platform/app/AudioMixer.h"
#include "platform/display/SoundChannel.h"

using app::AudioMixer;
using app::kMixRate;
using display::SoundChannel;

namespace {

constexpr int64_t kChunk = 512;
constexpr double kChunkMs = kChunk * 1000.0 / kMixRate;

class ScriptedDevice : public app::AudioDevice {
public:
    explicit ScriptedDevice(ClockMs clock) {
        clock_ = clock;
        AudioMixer::shared().setClock(std::move(clock));
    }
    ~ScriptedDevice() override { AudioMixer::shared().setClock(nullptr); }
};

struct Scenario {
    const char* name;
    std::vector<double> steps;               // game frame times, cycled
    std::function<double(int64_t k)> jitter; // callback k comes this fraction of a chunk late
    double drift;                            // the card's clock runs this much fast
};

uint32_t hash(int64_t k) {
    uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return x ^ (x >> 15);
}

double randomJitter(int64_t k) {
    return (hash(k) / 4294967295.0 * 2 - 1) * 0.05;
}

class Simulation {
public:
    explicit Simulation(const Scenario& s) : scenario_(s), device_([this] { return now_; }) {
        base_ = AudioMixer::shared().framesHanded();
        nextCallback_ = callbackTime(0);
    }
    ~Simulation() { AudioMixer::shared().reset(); }

    double now() const { return now_; }

    // Runs the device's callbacks due up to t, then sets the clock to t.
    void runUntil(double t) {
        while (nextCallback_ <= t) {
            now_ = nextCallback_;
            if (waitingVoice_) {
                voiceFirstFrame_ = AudioMixer::shared().framesHanded();
                waitingVoice_ = false;
            }
            out_.resize(kChunk * 2);
            AudioMixer::shared().render(out_.data(), kChunk);
            nextCallback_ = callbackTime(++callbacks_);
        }
        now_ = t;
    }

    Ref<SoundChannel> play(const std::shared_ptr<const app::PcmBuffer>& pcm, int64_t startFrame) {
        startFrame_ = startFrame;
        totalFrames_ = pcm->frames();
        waitingVoice_ = true;
        return SoundChannel::start(pcm, startFrame, 0, 1, 0);
    }

    // Milliseconds into the sound of the sample sounding now.
    double truthMs() const {
        if (waitingVoice_) return startFrame_ * 1000.0 / kMixRate;
        // Chunk k sounds from callback k's ideal time plus one chunk, at the card's rate.
        const double sounding = (now_ - kStartMs) * kMixRate * (1 + scenario_.drift) / 1000.0 - kChunk;
        const double intoVoice =
            std::clamp(sounding - double(voiceFirstFrame_ - base_), 0.0, double(totalFrames_ - startFrame_));
        return (startFrame_ + intoVoice) * 1000.0 / kMixRate;
    }

private:
    static constexpr double kStartMs = 1000;
    double callbackTime(int64_t k) const {
        return kStartMs + (k / (1 + scenario_.drift) + scenario_.jitter(k)) * kChunkMs;
    }

    const Scenario& scenario_;
    double now_ = 0;
    ScriptedDevice device_;
    int64_t base_ = 0, callbacks_ = 0;
    double nextCallback_ = 0;
    bool waitingVoice_ = false;
    int64_t voiceFirstFrame_ = 0, startFrame_ = 0, totalFrames_ = 0;
    std::vector<float> out_;
};

} // namespace

TEST(SoundChannelClock, FollowsTheSoundingSampleWithinHalfAMillisecond) {
    const std::vector<Scenario> scenarios = {
        {"120 steps a second, random jitter", {1000.0 / 120}, randomJitter, 0},
        {"uneven steps, random jitter", {7, 8.33, 25}, randomJitter, 0},
        {"uneven steps, alternating early and late",
         {7, 8.33, 25},
         [](int64_t k) { return k % 2 ? 0.05 : -0.05; },
         0},
        {"120 steps a second, runs of late then early callbacks",
         {1000.0 / 120},
         [](int64_t k) { return (k / 10) % 2 ? 0.05 : -0.05; },
         0},
        {"a card clock 100 ppm fast", {7, 8.33, 25}, randomJitter, 1e-4},
        {"a card clock 100 ppm slow", {1000.0 / 120}, randomJitter, -1e-4},
    };
    auto pcm = std::make_shared<app::PcmBuffer>();
    pcm->samples.assign(size_t(kMixRate) * 10 * 2, 0.25f); // a 10-second track
    const double trackMs = 10000;

    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        Simulation sim(scenario);
        sim.runUntil(2000); // the device has been running for a while when the song starts
        auto channel = sim.play(pcm, 0);
        ASSERT_TRUE(channel);

        double last = channel->get_position(), worst = 0;
        size_t step = 0;
        int failures = 0;
        auto check = [&](double position, double truth) {
            worst = std::max(worst, std::fabs(position - truth));
            if ((std::fabs(position - truth) > 0.5 || position < last) && ++failures <= 5)
                ADD_FAILURE() << "at " << sim.now() << " ms: position " << position << ", sounding " << truth
                              << ", previous " << last;
            last = position;
        };
        auto runSteps = [&](double untilMs, const std::function<void()>& each) {
            while (sim.now() < untilMs) {
                sim.runUntil(sim.now() + scenario.steps[step++ % scenario.steps.size()]);
                each();
            }
        };

        // Plays 4 s, pauses for 1.5 s, resumes from where it stopped and plays to the end.
        runSteps(6000, [&] { check(channel->get_position(), sim.truthMs()); });
        channel->stop();
        const double paused = channel->get_position();
        EXPECT_NEAR(paused, sim.truthMs(), 0.5);
        runSteps(7500, [&] { check(channel->get_position(), paused); });

        const int64_t resumeFrame = std::llround(paused * kMixRate / 1000);
        channel = sim.play(pcm, resumeFrame);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->get_position(), paused); // no jump on resuming
        runSteps(7500 + trackMs - paused + 100, [&] { check(channel->get_position(), sim.truthMs()); });
        EXPECT_DOUBLE_EQ(channel->get_position(), trackMs);
        EXPECT_LE(worst, 0.5);
        channel->stop();
    }
}
