#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/app/AudioDevice.h"
#include "platform/app/AudioMixer.h"

#include <SDL.h>

using namespace app;

namespace {

std::shared_ptr<const PcmBuffer> constant(int64_t frames, float value) {
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->samples.assign(static_cast<size_t>(frames) * 2, value);
    return pcm;
}

// Frame i holds the value i on both sides, so the output shows which frame played.
std::shared_ptr<const PcmBuffer> ramp(int64_t frames) {
    auto pcm = std::make_shared<PcmBuffer>();
    for (int64_t i = 0; i < frames; ++i)
        pcm->samples.insert(pcm->samples.end(), {float(i), float(i)});
    return pcm;
}

struct HeadlessMixer : ::testing::Test {
    double now = 0;
    std::unique_ptr<HeadlessAudioDevice> device;
    void SetUp() override {
        AudioMixer::shared().reset();
        device = std::make_unique<HeadlessAudioDevice>([this] { return now; });
    }
    void TearDown() override {
        device.reset();
        AudioMixer::shared().reset();
    }
    void advance(double ms) {
        now += ms;
        device->pump();
    }
};

} // namespace

TEST(MixVoices, MusicPlusThreeSoundsAtTheirVolumes) {
    Voice music{constant(100, 0.1f)};
    Voice quiet{constant(10, 0.5f)};
    quiet.volume = 0.2f;
    Voice loud{constant(20, 0.5f)};
    loud.volume = 0.8f;
    Voice left{constant(30, 1.0f)};
    left.volume = 0.5f;
    left.pan = -1;
    Voice* voices[] = {&music, &quiet, &loud, &left};
    std::vector<float> out(2 * 40);
    mixVoices(voices, out.data(), 40);

    struct Expect {
        int frame;
        float l, r;
    };
    const Expect expect[] = {
        {0, 0.1f + 0.1f + 0.4f + 0.5f, 0.1f + 0.1f + 0.4f},
        {9, 0.1f + 0.1f + 0.4f + 0.5f, 0.1f + 0.1f + 0.4f},
        {10, 0.1f + 0.4f + 0.5f, 0.1f + 0.4f},
        {20, 0.1f + 0.5f, 0.1f},
        {30, 0.1f, 0.1f},
        {39, 0.1f, 0.1f},
    };
    for (const auto& e : expect) {
        SCOPED_TRACE(e.frame);
        EXPECT_FLOAT_EQ(out[2 * e.frame], e.l);
        EXPECT_FLOAT_EQ(out[2 * e.frame + 1], e.r);
    }
    EXPECT_FALSE(music.finished);
    EXPECT_TRUE(quiet.finished && loud.finished && left.finished);
    EXPECT_EQ(quiet.chunkFrames, 10);
    EXPECT_EQ(music.chunkFrames, 40);
    EXPECT_FLOAT_EQ(loud.leftPeak, 0.4f);
    EXPECT_FLOAT_EQ(left.rightPeak, 0.0f);
}

TEST(MixVoices, BadVolumesAndPansStayInRange) {
    struct Case {
        float volume, pan;
        float l, r;
    };
    const Case cases[] = {
        {NAN, 0, 0, 0},          {-1, 0, 0, 0},      {INFINITY, 0, 0, 0},
        {0.5f, NAN, 0.5f, 0.5f}, {0.5f, 3, 0, 0.5f}, {0.5f, -3, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << c.pan);
        Voice v{constant(4, 1.0f)};
        v.volume = c.volume;
        v.pan = c.pan;
        Voice* voices[] = {&v};
        std::vector<float> out(2 * 4);
        mixVoices(voices, out.data(), 4);
        EXPECT_FLOAT_EQ(out[0], c.l);
        EXPECT_FLOAT_EQ(out[1], c.r);
        EXPECT_FLOAT_EQ(v.leftPeak, c.l);
    }
}

TEST(MixVoices, LoopsRestartAtTheStartFrame) {
    Voice v{ramp(5)};
    v.startFrame = v.frame = 2;
    v.loopsLeft = 2;
    std::vector<float> out(2 * 12);
    Voice* voices[] = {&v};
    mixVoices(voices, out.data(), 12);
    std::vector<float> left;
    for (int i = 0; i < 12; ++i)
        left.push_back(out[2 * i]);
    EXPECT_EQ(left, (std::vector<float>{2, 3, 4, 2, 3, 4, 2, 3, 4, 0, 0, 0}));
    EXPECT_TRUE(v.finished);
    EXPECT_EQ(v.chunkFrames, 9);
}

TEST_F(HeadlessMixer, StartsAtAnyMillisecondAndCountsExactly) {
    AudioMixer& mixer = AudioMixer::shared();
    const auto pcm = ramp(kMixRate * 10);
    const uint64_t id = mixer.start(pcm, 5000 * kMixRate / 1000, 0, 1, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(mixer.position(id), 220500);

    std::vector<float> captured;
    device->capture = &captured;
    int64_t last = mixer.position(id);
    for (int step = 1; step <= 300; ++step) {
        advance(1000.0 / 120); // frames of a 120 Hz loop: not whole audio frames
        const int64_t p = mixer.position(id);
        EXPECT_GE(p, last);
        EXPECT_EQ(p, 220500 + device->framesRendered());
        last = p;
    }
    // What was heard is the sound from 5 s on, frame for frame.
    ASSERT_GE(captured.size(), 4u);
    EXPECT_EQ(captured[0], 220500.0f);
    EXPECT_EQ(captured[captured.size() - 2], float(220500 + device->framesRendered() - 1));
    EXPECT_DOUBLE_EQ(double(mixer.position(id)) * 1000 / kMixRate, 7500.0);
    device->capture = nullptr;
}

TEST_F(HeadlessMixer, ALongStallRendersAtMostTheCapAndSkipsTheRest) {
    // The process was stopped for ten minutes (a debugger, Ctrl-Z): one pump renders at most
    // the cap, the sound moves on by that much only, and the next frames are in step again.
    AudioMixer& mixer = AudioMixer::shared();
    const uint64_t id = mixer.start(constant(kMixRate * 60, 0.5f), 0, 0, 1, 0);
    advance(10);
    const int64_t before = device->framesRendered();
    const int64_t position = mixer.position(id);
    advance(10 * 60 * 1000.0);
    EXPECT_LE(device->framesRendered() - before, HeadlessAudioDevice::kMaxPumpFrames);
    EXPECT_LE(mixer.position(id) - position, HeadlessAudioDevice::kMaxPumpFrames);
    const int64_t after = device->framesRendered();
    advance(10);
    EXPECT_NEAR(double(device->framesRendered() - after), kMixRate / 100.0, 1);
}

TEST_F(HeadlessMixer, CompletionIsReportedOnceAfterTheLastFrame) {
    AudioMixer& mixer = AudioMixer::shared();
    const uint64_t id = mixer.start(constant(kMixRate / 10, 0.5f), 0, 0, 1, 0); // 100 ms
    advance(60);
    EXPECT_TRUE(mixer.takeCompleted().empty());
    advance(60);
    EXPECT_EQ(mixer.position(id), kMixRate / 10);
    EXPECT_EQ(mixer.takeCompleted(), std::vector<uint64_t>{id});
    EXPECT_TRUE(mixer.takeCompleted().empty());
    EXPECT_EQ(mixer.position(id), -1);
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(HeadlessMixer, LoopedSoundWrapsAndCompletesAfterTheLastPass) {
    AudioMixer& mixer = AudioMixer::shared();
    const uint64_t id = mixer.start(constant(kMixRate, 0.5f), kMixRate / 2, 2, 1, 0); // 3 passes of 500 ms
    advance(700);
    EXPECT_EQ(mixer.position(id), kMixRate / 2 + kMixRate * 200 / 1000);
    advance(700);
    EXPECT_TRUE(mixer.takeCompleted().empty());
    advance(99);
    EXPECT_TRUE(mixer.takeCompleted().empty());
    advance(1);
    EXPECT_EQ(mixer.takeCompleted(), std::vector<uint64_t>{id});
}

TEST_F(HeadlessMixer, ThirtyTwoChannelsAtMost) {
    AudioMixer& mixer = AudioMixer::shared();
    std::vector<uint64_t> ids;
    for (int i = 0; i < kMaxVoices; ++i)
        ids.push_back(mixer.start(constant(100, 0), 0, 0, 1, 0));
    for (uint64_t id : ids)
        EXPECT_NE(id, 0u);
    EXPECT_EQ(mixer.start(constant(100, 0), 0, 0, 1, 0), 0u);
    mixer.stop(ids[3]);
    EXPECT_NE(mixer.start(constant(100, 0), 0, 0, 1, 0), 0u);
}

namespace {

// A sound card as the scheduler presents it: it plays its frames at a steady rate that is not
// quite the nominal one, and asks for each chunk about when it starts playing the one before,
// early or late by up to `jitterMs` (never so late that the chunk would start before it was
// handed: that would be an underrun, which no play line describes).
struct SimulatedDevice {
    int64_t chunk;   // frames per callback
    double rate;     // frames per millisecond it plays
    double jitterMs; // each callback early or late by up to this
    double lateAtMs; // the first callback due after this is this much late...
    double lateByMs;
    double startMs = 1000; // ...and the device plays frame 0 at this time
    double stallAtMs = -1; // from here it plays nothing for stallMs (an underrun or a pause)
    double stallMs = 0;
    uint32_t seed = 12345;
    double lateCallbackMs = -1; // when the late callback came

    // The device frame it plays at timeMs.
    double playedAt(double timeMs) const {
        if (stallAtMs >= 0 && timeMs >= stallAtMs) timeMs = std::max(stallAtMs, timeMs - stallMs);
        return (timeMs - startMs) * rate;
    }
    // The time at which it plays `frame`.
    double timeOf(double frame) const {
        const double t = startMs + frame / rate;
        return stallAtMs >= 0 && t >= stallAtMs ? t + stallMs : t;
    }
    // Callback times up to endMs, one per chunk.
    std::vector<double> callbacks(double endMs) {
        std::vector<double> times;
        bool late = false;
        for (int64_t k = 0;; ++k) {
            const double due = timeOf(double((k - 1) * chunk));
            double t = due + jitter();
            if (!late && due >= lateAtMs) {
                t = due + lateByMs;
                late = true;
                lateCallbackMs = t;
            }
            t = std::min(t, timeOf(double(k * chunk)));
            if (!times.empty()) t = std::max(t, times.back());
            if (t > endMs) return times;
            times.push_back(t);
        }
    }
    // Uniform in [-jitterMs, jitterMs], the same on every platform.
    double jitter() {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / double(1 << 24) * 2 - 1) * jitterMs;
    }
};

struct ClockFigures {
    std::vector<std::pair<double, double>> errors; // (time, |position - played| in ms) at each step
    double maxMs = 0, p99Ms = 0;
    double lateCallbackMs = -1;
    bool backwards = false;

    // The largest error between the two times.
    double maxBetween(double fromMs, double toMs) const {
        double m = 0;
        for (const auto& [t, e] : errors)
            if (t >= fromMs && t <= toMs) m = std::max(m, e);
        return m;
    }
};

// Plays a long voice from songStartMs through the shared mixer fed by the device's callbacks
// and reads its position at every step of a 120 Hz loop until endMs, against the sound the
// device actually played.
ClockFigures runSongClock(SimulatedDevice device, double songStartMs, double endMs) {
    AudioMixer& mixer = AudioMixer::shared();
    mixer.reset();
    ClockFigures figures;
    double now = 0;
    mixer.setClock([&now] { return now; });
    const std::vector<double> callbacks = device.callbacks(endMs);
    figures.lateCallbackMs = device.lateCallbackMs;
    std::vector<float> buffer(static_cast<size_t>(device.chunk) * 2);
    const int64_t handedBefore = mixer.framesHanded(); // the device's frame 0 in the mixer's count
    uint64_t id = 0;
    int64_t firstFrame = 0, last = 0;
    size_t next = 0;
    for (int step = 0;; ++step) {
        const double t = songStartMs - 2000 + step * 1000.0 / 120;
        if (t > endMs) break;
        for (; next < callbacks.size() && callbacks[next] <= t; ++next) {
            now = callbacks[next];
            if (id == 0 && now >= songStartMs) {
                id = mixer.start(constant(int64_t((endMs - songStartMs) / 1000 + 2) * kMixRate, 0), 0, 0, 1,
                                 0);
                firstFrame = mixer.framesHanded() - handedBefore;
            }
            mixer.render(buffer.data(), device.chunk);
        }
        now = t;
        if (id == 0) continue;
        const int64_t p = mixer.position(id);
        figures.backwards |= p < last;
        last = p;
        // Until the voice's first chunk sounds, it stands at 0.
        const double played = std::max(0.0, device.playedAt(t) - double(firstFrame));
        const double off = std::fabs(double(p) - played) / (kMixRate / 1000.0);
        // Only while the device sounds: during a stall it holds what was handed.
        if (device.stallAtMs >= 0 && t >= device.stallAtMs && t < device.stallAtMs + device.stallMs) continue;
        figures.errors.emplace_back(t, off);
    }
    mixer.reset();
    mixer.setClock(nullptr);
    if (figures.errors.empty()) return figures;
    std::vector<double> sorted;
    for (const auto& [t, e] : figures.errors)
        sorted.push_back(e);
    std::sort(sorted.begin(), sorted.end());
    figures.maxMs = sorted.back();
    figures.p99Ms = sorted[sorted.size() * 99 / 100];
    return figures;
}

} // namespace

TEST(SongClock, FollowsAJitteryDeviceThatRunsSlow) {
    // Callbacks of 10 to 45 ms, each up to 10 ms early or late, one 20 ms late, on a device
    // 0.8 % slow; the device has run 5 s (start-up, menus) when the song starts.
    const double rate = kMixRate / 1000.0 * 0.992;
    const double songStart = 6000, lateAt = songStart + 10000, end = songStart + 30000;
    for (const int64_t chunk : {441, 1024, 1984}) {
        SCOPED_TRACE(chunk);
        const ClockFigures f = runSongClock({chunk, rate, 10, lateAt, 20}, songStart, end);
        std::printf("song clock, %lld-frame callbacks: p99 %.3f ms, max %.3f ms\n", (long long)chunk, f.p99Ms,
                    f.maxMs);
        EXPECT_LE(f.p99Ms, 1.0);
        EXPECT_LE(f.maxMs, 3.0);
        EXPECT_FALSE(f.backwards);
        // Back within 1 ms at most 100 ms after the late callback.
        ASSERT_GT(f.lateCallbackMs, lateAt);
        EXPECT_LE(f.maxBetween(f.lateCallbackMs + 100, f.lateCallbackMs + 1000), 1.0);
    }
}

TEST(SongClock, LocksAgainAfterAStall) {
    // The device stops for 300 ms mid-song and plays on from where it stopped: the position
    // waits, never goes back, and follows the device again within a second.
    const double rate = kMixRate / 1000.0 * 0.992;
    SimulatedDevice device{1024, rate, 10, 1e12, 0};
    device.stallAtMs = 16000;
    device.stallMs = 300;
    const ClockFigures f = runSongClock(device, 6000, 26000);
    EXPECT_FALSE(f.backwards);
    const double resumed = device.stallAtMs + device.stallMs;
    EXPECT_LE(f.maxBetween(resumed + 1000, 1e12), 1.0);
    EXPECT_LE(f.maxBetween(0, device.stallAtMs), 1.0);
}

TEST(SdlAudio, PlaysThroughTheDummyDriver) {
    AudioMixer::shared().reset();
    auto device = SdlAudioDevice::open(nullptr);
    ASSERT_TRUE(device) << "SDL_AUDIODRIVER=dummy gives an output";
    AudioMixer& mixer = AudioMixer::shared();
    const uint64_t id = mixer.start(constant(kMixRate / 20, 0.5f), 0, 0, 1, 0); // 50 ms
    std::vector<uint64_t> done;
    int64_t last = 0;
    for (int i = 0; i < 400 && done.empty(); ++i) {
        const int64_t p = mixer.position(id);
        if (p >= 0) {
            EXPECT_GE(p, last);
            last = p;
        }
        SDL_Delay(5);
        done = mixer.takeCompleted();
    }
    EXPECT_EQ(done, std::vector<uint64_t>{id});
    device.reset();
    AudioMixer::shared().setClock(nullptr);
}
