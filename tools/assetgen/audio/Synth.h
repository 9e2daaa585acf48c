#pragma once
// Sound synthesis primitives for the asset generator: a stereo buffer, a seeded noise
// source, band-limited oscillators, envelopes and filters. Everything is deterministic:
// the same calls give the same samples on every run, so the encoded files never change.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetgen::audio {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

inline std::size_t frames(double seconds) {
    return static_cast<std::size_t>(seconds * kRate + 0.5);
}
double midiToHz(double midi);

// A stereo float buffer at kRate that grows as sounds are added to it.
struct Track {
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
    // Grows with silence or cuts.
    void resize(std::size_t n) {
        left.resize(n, 0.0f);
        right.resize(n, 0.0f);
    }
    // Adds a sample at frame i with equal-power pan (-1 left .. 1 right).
    void add(std::size_t i, float value, float pan = 0.0f);
    void mixIn(const Track& other, std::size_t at, float gain);
    float peak() const;
    // Scales so that the loudest sample is `target`; a silent track stays silent.
    void normalize(float target);
    // Drops the silent frames at the end that growing the buffer left behind.
    void trimSilence();
    // Folds everything past `length` back onto the start, so a looped track rings on
    // across its loop point, then cuts the buffer to `length`.
    void wrapTo(std::size_t length);
};

// xorshift64*: a small generator whose sequence does not depend on the standard library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint32_t next();
    double uniform();          // [0, 1)
    double bipolar();          // [-1, 1)
    int range(int lo, int hi); // lo..hi inclusive

private:
    std::uint64_t state_;
};

// Band-limited sawtooth and square through polyBLEP; phase in cycles [0, 1).
double polyBlep(double phase, double increment);
double sawWave(double phase, double increment);
double squareWave(double phase, double increment, double width = 0.5);
double triangleWave(double phase);

// Attack/decay/sustain/release amplitude at time t of a note sounding for `length` seconds;
// the release starts at length - release, so the note is silent at `length`.
double adsr(double t, double length, double attack, double decay, double sustain, double release);

// RBJ biquad.
class Biquad {
public:
    static Biquad lowPass(double freq, double q);
    static Biquad highPass(double freq, double q);
    // Band pass with 0 dB peak gain.
    static Biquad bandPass(double freq, double q);
    double process(double x);
    // Takes the other filter's coefficients and keeps this one's state, for sweeps.
    void retune(const Biquad& other);
    void reset() { x1_ = x2_ = y1_ = y2_ = 0.0; }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

class OnePole {
public:
    explicit OnePole(double cutoff) { setCutoff(cutoff); }
    void setCutoff(double cutoff);
    double lowPass(double x) { return state_ += coeff_ * (x - state_); }

private:
    double coeff_ = 1.0;
    double state_ = 0.0;
};

} // namespace assetgen::audio
