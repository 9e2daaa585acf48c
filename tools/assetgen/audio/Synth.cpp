/*
 * Holds the arithmetic under the instruments. Oscillators and the envelope are pure functions of a
 * phase or time that the caller advances, while Rng, Biquad and OnePole carry state from call to
 * call, so each voice needs its own and must feed samples in order. The Biquad factories return
 * filters with empty history, and retune moves just their coefficients into a running one.
 */
#include "tools/assetgen/audio/Synth.h"

#include <algorithm>
#include <cmath>

namespace assetgen::audio {

double midiToHz(double midi) {
    // Note 69 is 440 Hz and 12 semitones double it, so 57 gives 220 Hz.
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

void Track::add(std::size_t i, float value, float pan) {
    // Grows a quarter of a second past the frame, so that adding sample by sample does not resize
    // each time. Frame 0 of an empty track makes it 11026 frames long.
    if (i >= size()) resize(i + 1 + kRate / 4);
    // Maps pan to an angle from 0 to 90 degrees. The root of 2 gives the centre a gain of 1 on
    // both sides; hard left is then 1.41 and 0.
    const double angle = (static_cast<double>(pan) + 1.0) * kPi / 4.0;
    left[i] += static_cast<float>(value * std::cos(angle) * std::sqrt(2.0));
    right[i] += static_cast<float>(value * std::sin(angle) * std::sqrt(2.0));
}

void Track::mixIn(const Track& other, std::size_t at, float gain) {
    if (at + other.size() > size()) resize(at + other.size());
    for (std::size_t i = 0; i < other.size(); ++i) {
        left[at + i] += other.left[i] * gain;
        right[at + i] += other.right[i] * gain;
    }
}

float Track::peak() const {
    float p = 0.0f;
    for (std::size_t i = 0; i < size(); ++i)
        p = std::max({p, std::fabs(left[i]), std::fabs(right[i])});
    return p;
}

void Track::normalize(float target) {
    const float p = peak();
    if (p <= 0.0f) return;
    const float g = target / p;
    for (auto& s : left)
        s *= g;
    for (auto& s : right)
        s *= g;
}

void Track::trimSilence() {
    std::size_t end = size();
    while (end > 0 && std::fabs(left[end - 1]) < 1e-5f && std::fabs(right[end - 1]) < 1e-5f)
        --end;
    resize(end);
}

void Track::wrapTo(std::size_t length) {
    if (size() < length) resize(length);
    for (std::size_t i = length; i < size(); ++i) {
        // The modulo lets a tail longer than the loop fold several times: with length 100, frame
        // 250 lands on 50.
        left[i % length] += left[i];
        right[i % length] += right[i];
    }
    resize(length);
}

std::uint32_t Rng::next() {
    // A zero state would stay zero for ever, which is why the constructor replaces a zero seed.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

double Rng::uniform() {
    return next() / 4294967296.0;
}
double Rng::bipolar() {
    return uniform() * 2.0 - 1.0;
}
int Rng::range(int lo, int hi) {
    return lo + static_cast<int>(uniform() * (hi - lo + 1));
}

// Smooths the jump at the phase wrap, within one increment on either side of it. The saw would
// leap from 1 to -1 there; the correction, near 1 before and -1 after, makes both sides meet at 0.
double polyBlep(double phase, double increment) {
    if (phase < increment) {
        const double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        const double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double sawWave(double phase, double increment) {
    return 2.0 * phase - 1.0 - polyBlep(phase, increment);
}

double squareWave(double phase, double increment, double width) {
    double v = phase < width ? 1.0 : -1.0;
    v += polyBlep(phase, increment);
    double shifted = phase - width;
    if (shifted < 0.0) shifted += 1.0;
    // The falling edge lies at width, so the phase is shifted to put it at 0 and corrected with
    // the opposite sign.
    v -= polyBlep(shifted, increment);
    return v;
}

double triangleWave(double phase) {
    return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

double adsr(double t, double length, double attack, double decay, double sustain, double release) {
    if (t < 0.0 || t >= length) return 0.0;
    double level;
    if (t < attack)
        level = t / attack;
    else if (t < attack + decay)
        level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    else
        level = sustain;
    const double untilEnd = length - t;
    // The release scales whatever level the note has reached, so short notes also end at zero.
    // With sustain 0.8 and release 0.2, the level 0.1 s before the end is 0.4.
    if (untilEnd < release) level *= untilEnd / release;
    return level;
}

namespace {
struct Rbj {
    double w0, cosw, alpha;
    Rbj(double freq, double q) {
        // Held at 21609 Hz, just under half the sample rate; beyond half, alpha would turn
        // negative and the filter unstable.
        w0 = 2.0 * kPi * std::min(freq, kRate * 0.49) / kRate;
        cosw = std::cos(w0);
        alpha = std::sin(w0) / (2.0 * q);
    }
};
} // namespace

Biquad Biquad::lowPass(double freq, double q) {
    const Rbj r(freq, q);
    const double a0 = 1.0 + r.alpha;
    Biquad b;
    b.b0_ = (1.0 - r.cosw) / 2.0 / a0;
    b.b1_ = (1.0 - r.cosw) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2.0 * r.cosw / a0;
    b.a2_ = (1.0 - r.alpha) / a0;
    return b;
}

Biquad Biquad::highPass(double freq, double q) {
    const Rbj r(freq, q);
    const double a0 = 1.0 + r.alpha;
    Biquad b;
    b.b0_ = (1.0 + r.cosw) / 2.0 / a0;
    b.b1_ = -(1.0 + r.cosw) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2.0 * r.cosw / a0;
    b.a2_ = (1.0 - r.alpha) / a0;
    return b;
}

Biquad Biquad::bandPass(double freq, double q) {
    const Rbj r(freq, q);
    const double a0 = 1.0 + r.alpha;
    Biquad b;
    b.b0_ = r.alpha / a0;
    b.b1_ = 0.0;
    b.b2_ = -r.alpha / a0;
    b.a1_ = -2.0 * r.cosw / a0;
    b.a2_ = (1.0 - r.alpha) / a0;
    return b;
}

void Biquad::retune(const Biquad& other) {
    b0_ = other.b0_;
    b1_ = other.b1_;
    b2_ = other.b2_;
    a1_ = other.a1_;
    a2_ = other.a2_;
}

double Biquad::process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
}

void OnePole::setCutoff(double cutoff) {
    // The share of the distance to the input covered per sample, about 0.082 at 600 Hz.
    coeff_ = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
}

} // namespace assetgen::audio
