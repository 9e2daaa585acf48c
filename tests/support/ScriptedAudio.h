#pragma once
// A sound card played out in a test: it pulls 512-frame chunks from the shared mixer with
// callbacks that come early or late by a fraction of a chunk (as SDL's dummy driver does), and
// plays each chunk after the one handed before it, on a clock that may run slightly fast or
// slow. The test moves time on with runUntil and asks which sample of the voice it announced
// with expectVoice is sounding at that moment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/app/AudioDevice.h"
#include "platform/app/AudioMixer.h"

namespace scripted {

constexpr int64_t kChunk = 512;
constexpr double kChunkMs = kChunk * 1000.0 / app::kMixRate;

// Callback k comes jitter(k) chunks late (negative: early).
using Jitter = std::function<double(int64_t k)>;

// Uniform in -5 % .. 5 % of a chunk, the same sequence on every run.
inline double randomJitter(int64_t k) {
    uint32_t x = static_cast<uint32_t>(k) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (x / 4294967295.0 * 2 - 1) * 0.05;
}

class Device : public app::AudioDevice {
public:
    explicit Device(ClockMs clock) {
        clock_ = clock;
        app::AudioMixer::shared().setClock(std::move(clock));
    }
    ~Device() override { app::AudioMixer::shared().setClock(nullptr); }
};

class Card {
public:
    // The first callback comes at startMs; drift is how much faster the card's clock runs.
    Card(Jitter jitter, double drift, double startMs = 1000)
        : jitter_(std::move(jitter)), drift_(drift), startMs_(startMs), device_([this] { return now_; }) {
        base_ = app::AudioMixer::shared().framesHanded();
        nextCallback_ = callbackTime(0);
    }
    ~Card() { app::AudioMixer::shared().reset(); }

    double now() const { return now_; }

    // Runs the callbacks due up to t, each at its own time, then sets the clock to t.
    void runUntil(double t) {
        while (nextCallback_ <= t) {
            now_ = nextCallback_;
            if (waiting_) {
                voiceFirstFrame_ = app::AudioMixer::shared().framesHanded();
                waiting_ = false;
            }
            out_.resize(kChunk * 2);
            app::AudioMixer::shared().render(out_.data(), kChunk);
            nextCallback_ = callbackTime(++callbacks_);
        }
        now_ = t;
    }

    // A voice of totalFrames frames starting at startFrame joins at the next callback.
    void expectVoice(int64_t startFrame, int64_t totalFrames) {
        startFrame_ = startFrame;
        totalFrames_ = totalFrames;
        waiting_ = true;
    }

    // Milliseconds into that voice's sound of the sample sounding now.
    double soundingMs() const {
        if (waiting_) return startFrame_ * 1000.0 / app::kMixRate;
        const double sounding = (now_ - startMs_) * app::kMixRate * (1 + drift_) / 1000.0 - kChunk;
        const double into =
            std::clamp(sounding - double(voiceFirstFrame_ - base_), 0.0, double(totalFrames_ - startFrame_));
        return (startFrame_ + into) * 1000.0 / app::kMixRate;
    }

private:
    double callbackTime(int64_t k) const { return startMs_ + (k / (1 + drift_) + jitter_(k)) * kChunkMs; }

    Jitter jitter_;
    double drift_, startMs_;
    double now_ = 0;
    Device device_;
    int64_t base_ = 0, callbacks_ = 0;
    double nextCallback_ = 0;
    bool waiting_ = false;
    int64_t voiceFirstFrame_ = 0, startFrame_ = 0, totalFrames_ = 0;
    std::vector<float> out_;
};

// Checks a series of readings against the sounding sample: within tolerance and never back.
struct Follower {
    double tolerance = 0.5;
    double last = -1e300, worst = 0;
    int failures = 0;

    void check(double at, double position, double truth) {
        worst = std::max(worst, std::fabs(position - truth));
        if ((std::fabs(position - truth) > tolerance || position < last) && ++failures <= 5)
            ADD_FAILURE() << "at " << at << " ms: position " << position << ", sounding " << truth
                          << ", previous " << last;
        last = position;
    }
};

} // namespace scripted
