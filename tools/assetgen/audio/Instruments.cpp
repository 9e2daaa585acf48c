/*
 * Synthesises notes one frame at a time: the frame index gives the time t, an oscillator or seeded
 * noise gives the raw sound, filters and an envelope shape it, and Track::add sums it into the
 * buffer, so notes may overlap. Phases, filters and noise generators are local to a call, so a
 * note depends only on its arguments and leaves nothing behind for the next. Phases passed to
 * sawWave and squareWave are wrapped into [0, 1) after every step, because their edge correction
 * looks for the wrap there.
 */
#include "tools/assetgen/audio/Instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assetgen::audio {

namespace {
// Centre frequencies in Hz of a vowel's three resonances, before the voice style scales them.
struct Formants {
    std::array<double, 3> freq;
};

Formants formantsOf(Vowel v) {
    switch (v) {
    case Vowel::A:
        return {{730, 1090, 2440}};
    case Vowel::E:
        return {{530, 1840, 2480}};
    case Vowel::I:
        return {{300, 2290, 3010}};
    case Vowel::O:
        return {{570, 840, 2410}};
    case Vowel::U:
        return {{320, 870, 2240}};
    }
    // Reached only by a value outside the enum, which then sings as A.
    return {{730, 1090, 2440}};
}
} // namespace

void sing(Track& out, std::size_t start, double length, double midi, Vowel vowel, const VoiceStyle& style,
          float gain, std::uint64_t seed) {
    const Formants f = formantsOf(vowel);
    constexpr std::array<double, 3> bandwidth{90, 120, 170};
    constexpr std::array<double, 3> level{1.0, 0.55, 0.3};
    std::array<Biquad, 3> filters;
    for (int i = 0; i < 3; ++i) {
        const double freq = f.freq[i] * style.formantScale;
        // Centre and bandwidth scale together, so Q does not depend on the style: the first
        // formant of A has 730 / 90, about 8.1, for a low voice and a high one alike.
        filters[i] = Biquad::bandPass(freq, freq / (bandwidth[i] * style.formantScale));
    }
    Rng noise(seed);
    // Each syllable opens on a short "t"-like consonant, which also marks the onset sharply.
    Biquad consonant = Biquad::bandPass(3500 * style.formantScale, 1.5);
    const std::size_t n = frames(length);
    // At most a quarter of the note goes to the release: a 0.04 s note fades over 10 ms, and any
    // note of 0.08 s or more over the full 20 ms.
    const double release = std::min(0.02, length * 0.25);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Vibrato grows in only on held notes, as a singer's does.
        const double vibAmount = std::clamp((t - 0.15) / 0.25, 0.0, 1.0) * style.vibratoDepth;
        // Vibrato is nil up to 0.15 s and full from 0.4 s; at 0.275 s the default depth of 0.25
        // gives a swing of 0.125 semitones.
        const double pitch = midi + vibAmount * std::sin(2.0 * kPi * style.vibratoRate * t);
        const double inc = midiToHz(pitch) / kRate;
        const double env = adsr(t, length, 0.003, 0.1, 0.8, release);
        // Breath and consonant draw from the same generator, two values a frame for the first 20
        // ms and one after that. Adding, dropping or reordering a draw changes all the noise that
        // follows.
        const double source = (sawWave(phase, inc) + style.breath * noise.bipolar()) * env;
        // Phase is accumulated rather than computed from t, so it stays continuous while the
        // vibrato changes the increment.
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        double v = 0.08 * source;
        for (int k = 0; k < 3; ++k)
            v += level[k] * filters[k].process(source);
        // The consonant bypasses the envelope, so it is heard while the voice is still in its
        // attack. By the 20 ms cutoff its decay has reached exp(-5), under 1%, so stopping there
        // leaves no audible step.
        if (t < 0.02) v += 0.35 * consonant.process(noise.bipolar()) * std::exp(-t * 250.0);
        out.add(start + i, static_cast<float>(v * gain), style.pan);
    }
}

void kick(Track& out, std::size_t start, float gain) {
    const std::size_t n = frames(0.35);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch drops from 165 Hz towards 45 Hz and passes about 105 Hz after 20 ms. The phase
        // sums these changing steps; it needs no wrapping because it feeds only a sine.
        const double freq = 45.0 + 120.0 * std::exp(-t * 35.0);
        phase += freq / kRate;
        // The beater's click rises over half a millisecond: a step from silence would click
        // on its own, and a loop that starts on a kick would seem to jump at its seam.
        const double click = t < 0.0005   ? t / 0.0005 * 0.4
                             : t < 0.0025 ? (1.0 - (t - 0.0005) / 0.002) * 0.4
                                          : 0.0;
        const double v = std::sin(2.0 * kPi * phase) * std::exp(-t * 9.0) + click;
        out.add(start + i, static_cast<float>(v * gain));
    }
}

void snare(Track& out, std::size_t start, float gain, std::uint64_t seed) {
    Rng rng(seed);
    Biquad hp = Biquad::highPass(1200, 0.7);
    const std::size_t n = frames(0.25);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The 185 Hz body dies away faster than the noise: after 0.1 s it is down to 5% of its
        // start and the rattle to 20%, so the tail is mostly rattle.
        const double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 30.0) * 0.6;
        const double rattle = hp.process(rng.bipolar()) * std::exp(-t * 16.0) * 0.8;
        out.add(start + i, static_cast<float>((body + rattle) * gain), 0.05f);
    }
}

void hat(Track& out, std::size_t start, float gain, bool open, std::uint64_t seed) {
    Rng rng(seed);
    Biquad hp = Biquad::highPass(7500, 0.8);
    // Decay and duration are chosen as a pair: 55 over 0.08 s and 10 over 0.4 s both bring the
    // envelope below 2% by the last frame. Changing one alone would cut the hat off audibly or
    // render needless near-silence.
    const double decay = open ? 10.0 : 55.0;
    const std::size_t n = frames(open ? 0.4 : 0.08);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double v = hp.process(rng.bipolar()) * std::exp(-t * decay);
        out.add(start + i, static_cast<float>(v * gain), -0.3f);
    }
}

void clap(Track& out, std::size_t start, float gain, std::uint64_t seed) {
    Rng rng(seed);
    Biquad bp = Biquad::bandPass(1400, 1.2);
    const std::size_t n = frames(0.25);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Three quick bursts and a tail, as several hands never meet at once.
        double env = std::exp(-std::fmod(t, 0.011) * 300.0);
        // The fmod restarts the burst at 0, 11 and 22 ms, each falling to about 4% before the
        // next. From 33 ms this slower decay takes over, again from full level.
        if (t > 0.033) env = std::exp(-(t - 0.033) * 18.0);
        const double v = bp.process(rng.bipolar()) * env * 2.0;
        out.add(start + i, static_cast<float>(v * gain), 0.1f);
    }
}

void bass(Track& out, std::size_t start, double length, double midi, float gain) {
    const std::size_t n = frames(length);
    const double inc = midiToHz(midi) / kRate;
    OnePole lp(600);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The cutoff falls from 1150 Hz towards 250 Hz, about 520 Hz after 0.1 s, so the note
        // opens bright and darkens. It is set before the first sample is filtered, so the
        // constructor's 600 is never heard; the filter's state carries over between changes.
        lp.setCutoff(250.0 + 900.0 * std::exp(-t * 12.0));
        const double raw = 0.6 * sawWave(phase, inc) + 0.6 * std::sin(2.0 * kPi * phase);
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        const double v = lp.lowPass(raw) * adsr(t, length, 0.005, 0.15, 0.7, std::min(0.03, length * 0.3));
        out.add(start + i, static_cast<float>(v * gain));
    }
}

// Renders every note twice, 0.08 semitones flat and sharp, and sums the copies. An empty chord
// adds nothing, and the level grows with the number of notes, since the gain is not divided among
// them.
void pad(Track& out, std::size_t start, double length, const std::vector<double>& midis, float gain) {
    const std::size_t n = frames(length);
    const double release = std::min(0.25, length * 0.3);
    int voice = 0;
    for (double midi : midis) {
        for (int d = -1; d <= 1; d += 2) {
            const double inc = midiToHz(midi + d * 0.08) / kRate;
            // The two copies sit on opposite sides, and the sides swap from note to note: the
            // first note has its flat copy on the right, the second on the left.
            const float pan = static_cast<float>(d * 0.5 * ((voice % 2) ? 1 : -1));
            OnePole lp(1600);
            OnePole lp2(1600);
            // Staggered starting phases keep the saws from all jumping on the same frame: the
            // first note starts at 0 and 0.5, the second at 0.37 and 0.87. The floor brings later
            // notes back into [0, 1).
            double phase = (voice * 0.37 + (d > 0 ? 0.5 : 0.0));
            phase -= std::floor(phase);
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(i) / kRate;
                const double v =
                    lp2.lowPass(lp.lowPass(sawWave(phase, inc))) * adsr(t, length, 0.12, 0.3, 0.7, release);
                phase += inc;
                if (phase >= 1.0) phase -= 1.0;
                out.add(start + i, static_cast<float>(v * gain * 0.5), pan);
            }
        }
        ++voice;
    }
}

void pluck(Track& out, std::size_t start, double length, double midi, float gain, float pan) {
    const std::size_t n = frames(length);
    const double inc = midiToHz(midi) / kRate;
    OnePole lp(3000);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        lp.setCutoff(500.0 + 4000.0 * std::exp(-t * 20.0));
        // With sustain at 1 the adsr only supplies the 2 ms attack and the release; the fall in
        // between comes from the exponential.
        const double v = lp.lowPass(squareWave(phase, inc, 0.3)) * std::exp(-t * 7.0) *
                         adsr(t, length, 0.002, 0.0001, 1.0, std::min(0.02, length * 0.3));
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        out.add(start + i, static_cast<float>(v * gain), pan);
    }
}

void bell(Track& out, std::size_t start, double length, double midi, float gain, float pan) {
    const std::size_t n = frames(length);
    const double freq = midiToHz(midi);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = adsr(t, length, 0.003, 0.0001, 1.0, std::min(0.03, length * 0.3));
        // The pitch is fixed, so the sines can be computed straight from t. The 2.76 partial fades
        // fastest: after 0.2 s it is near 0.02 against 0.37 for the fundamental, so the strike is
        // bright and the ring pure.
        const double v = std::sin(2.0 * kPi * freq * t) * std::exp(-t * 5.0) +
                         0.35 * std::sin(2.0 * kPi * freq * 2.76 * t) * std::exp(-t * 14.0) +
                         0.2 * std::sin(2.0 * kPi * freq * 2.0 * t) * std::exp(-t * 8.0);
        out.add(start + i, static_cast<float>(v * env * gain), pan);
    }
}

// The centre frequency moves by equal ratios in equal times, so a sweep from 500 to 8000 Hz is at
// 2000 Hz halfway. Both frequencies must be above zero for that ratio to work.
void noiseSweep(Track& out, std::size_t start, double length, double fromHz, double toHz, double q,
                float gain, std::uint64_t seed) {
    Rng rng(seed);
    const std::size_t n = frames(length);
    Biquad bp = Biquad::bandPass(fromHz, q);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (i % 64 == 0) {
            // Retune every 64 frames; the filter state carries over, so the sweep is smooth.
            bp.retune(Biquad::bandPass(fromHz * std::pow(toHz / fromHz, t / length), q));
        }
        // Half a sine: silent at the start, loudest in the middle and fading out again towards the
        // end.
        const double env = std::sin(kPi * std::min(1.0, t / length));
        out.add(start + i, static_cast<float>(bp.process(rng.bipolar()) * env * gain),
                static_cast<float>(0.3 * std::sin(t * 3.0)));
    }
}

void glide(Track& out, std::size_t start, double length, double fromMidi, double toMidi, float gain,
           float pan) {
    const std::size_t n = frames(length);
    OnePole lp(2000);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Interpolates in semitones, not Hz, so the glide sounds even: from 72 to 60 it is at 66
        // halfway.
        const double inc = midiToHz(fromMidi + (toMidi - fromMidi) * t / length) / kRate;
        const double v = lp.lowPass(squareWave(phase, inc)) * adsr(t, length, 0.005, 0.05, 0.8, 0.05);
        phase += inc;
        if (phase >= 1.0) phase -= 1.0;
        out.add(start + i, static_cast<float>(v * gain), pan);
    }
}

} // namespace assetgen::audio
