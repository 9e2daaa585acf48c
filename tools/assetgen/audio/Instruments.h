#pragma once
// The instruments the generated music and effects are played on. Each renders one note
// into a track at an exact frame; times are in seconds, pitches in MIDI note numbers.

#include <cstdint>
#include <vector>

#include "tools/assetgen/audio/Synth.h"

namespace assetgen::audio {

enum class Vowel { A, E, I, O, U };

// A singing voice: a band-limited saw through three vowel formants.
struct VoiceStyle {
    double formantScale = 1.0;  // 1 for a low voice, about 1.17 for a high one
    double breath = 0.04;       // noise mixed into the source
    double vibratoRate = 5.5;   // Hz
    double vibratoDepth = 0.25; // semitones, reached after the note has been held a while
    float pan = 0.0f;
};

// Sings one note that starts exactly at frame `start` and is silent again after `length`
// seconds: a consonant and a 3 ms attack from silence, so the onset is sharp.
void sing(Track& out, std::size_t start, double length, double midi, Vowel vowel, const VoiceStyle& style,
          float gain, std::uint64_t seed);

void kick(Track& out, std::size_t start, float gain);
void snare(Track& out, std::size_t start, float gain, std::uint64_t seed);
void hat(Track& out, std::size_t start, float gain, bool open, std::uint64_t seed);
void clap(Track& out, std::size_t start, float gain, std::uint64_t seed);
void bass(Track& out, std::size_t start, double length, double midi, float gain);
// A soft chord of detuned saws, spread across the stereo field.
void pad(Track& out, std::size_t start, double length, const std::vector<double>& midis, float gain);
void pluck(Track& out, std::size_t start, double length, double midi, float gain, float pan);
// A sine bell with a bright inharmonic partial: menu effects and jingles.
void bell(Track& out, std::size_t start, double length, double midi, float gain, float pan);
// Filtered noise rising or falling in brightness: whooshes and crowd beds.
void noiseSweep(Track& out, std::size_t start, double length, double fromHz, double toHz, double q,
                float gain, std::uint64_t seed);
// A pitch glide on a square wave: the descending "fail" figures.
void glide(Track& out, std::size_t start, double length, double fromMidi, double toMidi, float gain,
           float pan);

} // namespace assetgen::audio
