// The game's and the engine's short sounds and the menu, pause and game-over music:
//   menu sounds        scrollMenu, confirmMenu, cancelMenu, startscreenEnter
//   play sounds        intro3/2/1/Go, missnote1-3, GF_1-4, SNAP, Crowd, Awww
//   game over          tvr_loss_sfx, Cheer1-4, gameOver (loop), gameOverEnd, each of the three
//                      also as "-pixel" (square wave, bit-crushed) and "-rilo" (the lead's key
//                      and voice)
//   loops              freakyMenu, breakfast
//   engine             nexus/sounds/beep, nexus/sounds/nexus, nexus/sounds/type
//   dialogue and intros ANGRY_TEXT_BOX, ANGRY, clickText, pixelText, Rival_Dies,
//                      Lights_Shut_off, Lights_Turn_On; the loops Recess and RecessScary

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetgen/Pack.h"
#include "tools/assetgen/audio/EncodeJobs.h"
#include "tools/assetgen/audio/Instruments.h"

namespace assetgen::audio {

namespace {

// Every one-shot sound ends here. Loops do not: trimming would change their length, which has to
// stay a whole number of bars, so loop() only normalizes.
Track finish(Track t, float peak = 0.8f) {
    t.trimSilence();
    t.normalize(peak);
    return t;
}

// The game-over set comes in three colours: the default bells, the pixel week's square-wave
// chip voice crushed to a few bits, and the lead singer's own voice in his key.
enum class Colour { Bells, Chip, Lead };
// Travels with a game-over sound from generateEffects down to tuneNote, so one recipe yields all
// three versions.
struct Recolour {
    Colour colour;
    // Added by the recipe itself to its note numbers. tuneNote and loop() never read it, so a new
    // recipe that takes a Recolour must apply it before passing pitches on.
    int transpose; // semitones
};
const Recolour kDefaultSet{Colour::Bells, 0}, kPixelSet{Colour::Chip, 0}, kLeadSet{Colour::Lead, 2};

// Shared by tuneNote and lossSound, so the lead keeps one voice through the loop, the ending and
// the loss sound.
VoiceStyle leadVoice() {
    return {1.12, 0.05, 5.8, 0.25, 0.0f};
}

// Sample-and-hold over `hold` frames and rounding to 2^bits levels: the chip sound of the pixel
// week. A loop keeps its seam when its length is a multiple of `hold`.
void crush(Track& t, std::size_t hold, int bits) {
    // The step size is 1/levels. With 5 bits levels is 16, so a sample of 0.30 becomes 4.8, rounds
    // to 5 and comes out as 0.3125; anything smaller than 1/32 in size becomes zero.
    const float levels = static_cast<float>(1 << (bits - 1));
    for (std::vector<float>* channel : {&t.left, &t.right}) {
        float held = 0.0f;
        for (std::size_t i = 0; i < channel->size(); ++i) {
            // The sample is read before it is overwritten, so working in place is fine. `hold`
            // must not be zero, because it is the divisor.
            if (i % hold == 0) held = std::round((*channel)[i] * levels) / levels;
            (*channel)[i] = held;
        }
    }
}

// A tune note in the set's colour.
void tuneNote(Track& t, std::size_t at, double length, double midi, float gain, float pan, const Recolour& c,
              std::uint64_t seed) {
    switch (c.colour) {
    case Colour::Bells:
        bell(t, at, length, midi, gain, pan);
        break;
    case Colour::Chip:
        // Equal start and end pitches make the glide a steady tone. The cap keeps long notes
        // short: the 1.8 seconds asked for by gameOverEnd become 0.6 here and 0.9 for the lead.
        glide(t, at, std::min(length, 0.6), midi, midi, gain * 0.7f, pan);
        break;
    case Colour::Lead: {
        static constexpr Vowel vowels[] = {Vowel::O, Vowel::A, Vowel::U, Vowel::O, Vowel::E};
        // Sung an octave below the written note. Only this colour uses the seed, which also picks
        // the vowel: seeds 61 to 65 from gameOverEnd give A, U, O, E, O. The pan argument has no
        // effect here.
        sing(t, at, std::min(length, 0.9), midi - 12, vowels[seed % 5], leadVoice(), gain * 0.9f, seed);
        break;
    }
    }
}

// The bell doubles the pluck one octave higher at a quarter of its gain.
Track scrollMenu() {
    Track t;
    pluck(t, 0, 0.07, 84, 0.6f, 0.0f);
    bell(t, 0, 0.08, 96, 0.15f, 0.0f);
    return finish(t, 0.6f);
}

// A major chord rolled upwards, one note every 50 milliseconds on alternating sides, over a rising
// sweep.
Track confirmMenu() {
    Track t;
    const double notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        bell(t, frames(0.05 * i), 0.7, notes[i], 0.4f, i % 2 ? 0.3f : -0.3f);
    noiseSweep(t, 0, 0.4, 800, 8000, 2.0, 0.15f, 11);
    return finish(t);
}

// The glide falls an octave and the bell rings on the note it lands on, 64.
Track cancelMenu() {
    Track t;
    glide(t, 0, 0.18, 76, 64, 0.3f, 0.0f);
    bell(t, frames(0.06), 0.3, 64, 0.3f, 0.0f);
    return finish(t, 0.7f);
}

// The chord enters at 0.3 seconds, halfway through the sweep that leads up to it.
Track startscreenEnter() {
    Track t;
    noiseSweep(t, 0, 0.6, 400, 7000, 1.5, 0.3f, 12);
    // Pan follows pitch around 78: note 72 gets -0.5 and note 84 gets 0.5, which spreads the chord
    // from low to high.
    for (double m : {72.0, 76.0, 79.0, 84.0})
        bell(t, frames(0.3), 1.1, m, 0.25f, static_cast<float>((m - 78) / 12));
    pad(t, frames(0.3), 1.1, {60, 64, 67}, 0.2f);
    return finish(t);
}

// Counted in: three sung tones on one pitch, and "go" a fifth above with a chord.
Track countdown(double midi, Vowel vowel, double length, bool chord) {
    Track t;
    VoiceStyle voice{1.12, 0.05, 5.8, 0.2, 0.0f};
    // The seed is cut to a whole number, so the three counts at pitch 67 and length 0.3 all get
    // 670 and differ only in vowel; "go" gets 740.
    sing(t, 0, length, midi, vowel, voice, 0.5f, static_cast<std::uint64_t>(midi * 10 + length));
    if (chord)
        for (double m : {midi, midi + 4, midi + 7})
            bell(t, 0, 0.8, m + 12, 0.12f, 0.0f);
    return finish(t);
}

// `which` runs from 1 to 3 and lowers the start by three semitones each time: 52, 49, 46. Each
// variant then falls six semitones and has its own noise seed.
Track missNote(int which) {
    Track t;
    const double from = 55 - 3 * which;
    glide(t, 0, 0.28, from, from - 6, 0.4f, 0.0f);
    noiseSweep(t, 0, 0.12, 300, 120, 0.7, 0.5f, 20 + static_cast<std::uint64_t>(which));
    return finish(t, 0.7f);
}

// A short blip of the girlfriend's voice for typed text.
Track gfBlip(int which) {
    // `which` indexes both four-entry tables unchecked, so it must be 0 to 3; the caller subtracts
    // one from the number in the asset name.
    Track t;
    const double pitches[] = {72, 74, 76, 79};
    const Vowel vowels[] = {Vowel::A, Vowel::E, Vowel::I, Vowel::O};
    VoiceStyle voice{1.2, 0.06, 6.0, 0.0, 0.0f};
    sing(t, 0, 0.09, pitches[which], vowels[which], voice, 0.5f, 30 + static_cast<std::uint64_t>(which));
    return finish(t, 0.6f);
}

Track snap() {
    Track t;
    noiseSweep(t, 0, 0.03, 2500, 2500, 1.5, 1.0f, 40);
    bell(t, 0, 0.03, 102, 0.3f, 0.0f);
    return finish(t, 0.7f);
}

// A crowd: a noise bed and many short voices at scattered pitches.
Track crowd(double length, std::uint64_t seed, double fall) {
    Track t;
    Rng rng(seed);
    // A negative `fall` makes the noise bed sink along with the voices; otherwise it rises.
    noiseSweep(t, 0, length, 700, fall < 0 ? 500 : 1800, 0.8, 0.4f, seed);
    const Vowel vowels[] = {Vowel::A, Vowel::E, Vowel::O, Vowel::A};
    for (int i = 0; i < 24; ++i) {
        // Voices start in the first half and last at most half the length, so none outlasts the
        // bed. For a length of 1.5 a start is below 0.75 and a voice lasts 0.25 to 0.75 seconds.
        // The length has to stay above 0.5 for that range to hold.
        const double start = rng.uniform() * length * 0.5;
        const double len = 0.25 + rng.uniform() * (length * 0.5 - 0.25);
        const double midi = 60 + rng.uniform() * 16;
        // All random values come from one generator in a fixed order. Adding, removing or moving a
        // draw changes every voice after it, and with it the finished sound.
        VoiceStyle voice{1.0 + rng.uniform() * 0.25, 0.1, 5 + rng.uniform() * 2, 0.4,
                         static_cast<float>(rng.bipolar() * 0.8)};
        const Vowel v = vowels[rng.range(0, 3)];
        sing(t, frames(start), len * 0.6, midi, v, voice, 0.15f, rng.next());
        // The second part takes the last 40 percent of the voice and moves it by `fall` semitones,
        // which turns the same code into a cheer (2 or 3) or a disappointed crowd (-4).
        sing(t, frames(start + len * 0.6), len * 0.4, midi + fall, v, voice, 0.12f, rng.next());
    }
    return finish(t);
}

// Three tones step down by semitones 0.38 seconds apart, and the longer fourth starts on the same
// beat, at 3 * 0.38 = 1.14.
Track lossSound(const Recolour& c) {
    Track t;
    const double notes[] = {67, 66, 65};
    const double k = c.transpose;
    if (c.colour == Colour::Lead) { // "oh, oh, oh no": sung, then a sigh down
        for (int i = 0; i < 3; ++i)
            sing(t, frames(0.38 * i), 0.32, notes[i] + k - 12, Vowel::O, leadVoice(), 0.5f, 51 + i);
        sing(t, frames(1.14), 0.7, 64 + k - 12, Vowel::O, leadVoice(), 0.5f, 54);
        // Starts while the last sung note is still sounding (1.14 to 1.84), so the sigh grows out
        // of the voice.
        glide(t, frames(1.5), 0.8, 64 + k - 12, 57 + k - 12, 0.12f, 0.0f);
    } else {
        // Bells and Chip share this branch. The two differ only through crush() below.
        for (int i = 0; i < 3; ++i)
            glide(t, frames(0.38 * i), 0.34, notes[i] + k, notes[i] + k - 0.3, 0.35f, 0.0f);
        glide(t, frames(1.14), 1.1, 64 + k, 57 + k, 0.35f, 0.0f);
    }
    noiseSweep(t, 0, 0.25, 200, 80, 0.7, 0.6f, 50);
    // Comes after all layers are mixed, so the noise thump is crushed with the tones, and before
    // finish(), which sets the final peak.
    if (c.colour == Colour::Chip) crush(t, 4, 5);
    return finish(t, 0.5f);
}

Track beep() {
    Track t;
    // Written sample by sample; dividing the frame index by the sample rate gives the time in
    // seconds.
    for (std::size_t i = 0; i < frames(0.1); ++i) {
        const double s = static_cast<double>(i) / kRate;
        t.add(i, static_cast<float>(std::sin(2 * kPi * 1046.5 * s) * adsr(s, 0.1, 0.004, 0.0001, 1.0, 0.03) *
                                    0.5));
    }
    return finish(t, 0.6f);
}

// A typewriter key: a short noise tick over a faint high blip, a few milliseconds long.
Track typeClick() {
    Track t;
    hat(t, 0, 0.9f, false, 90);
    for (std::size_t i = 0; i < frames(0.02); ++i) {
        const double s = static_cast<double>(i) / kRate;
        // The decay falls to about 0.7 percent after 20 milliseconds (e to the power -5), so
        // stopping the loop there leaves no audible step.
        t.add(i, static_cast<float>(std::sin(2 * kPi * 2093.0 * s) * std::exp(-s * 250.0) * 0.3));
    }
    return finish(t, 0.5f);
}

Track splashJingle() {
    Track t;
    const double notes[] = {72, 79, 84, 88};
    for (int i = 0; i < 4; ++i)
        bell(t, frames(0.12 * i), 1.2, notes[i], 0.3f, 0.0f);
    // Enters together with the fourth bell, at 3 * 0.12 = 0.36 seconds.
    pad(t, frames(0.36), 1.2, {60, 67, 72}, 0.15f);
    return finish(t);
}

Track gameOverEnd(const Recolour& c) {
    Track t;
    const double notes[] = {60, 64, 67, 72, 76};
    const double k = c.transpose;
    // Five rising notes 0.1 seconds apart, panned from -0.4 to 0.4. The pad and kick at 0.4 land
    // on the last one.
    for (int i = 0; i < 5; ++i)
        tuneNote(t, frames(0.1 * i), 1.8, notes[i] + k, 0.3f, (i - 2) * 0.2f, c,
                 61 + static_cast<unsigned>(i));
    pad(t, frames(0.4), 2.2, {48 + k, 55 + k, 64 + k, 67 + k}, 0.25f);
    noiseSweep(t, 0, 0.6, 300, 6000, 1.2, 0.2f, 60);
    kick(t, frames(0.4), 0.5f);
    if (c.colour == Colour::Chip) crush(t, 4, 5);
    return finish(t);
}

// A music loop of whole bars: chords, bass, drums, arpeggio and a bell tune. Notes that
// ring past the end are folded onto the start, so the loop joins without a click.
struct LoopSpec {
    int bpm;
    // MIDI note of the key's tonic, with any transposition already added. Pad, bass and tune are
    // all placed relative to it.
    int root;
    bool minor;
    std::vector<int> progression; // one chord root (scale degree) per bar
    // The four patterns hold one character per sixteenth note. loop() reads positions 0 to 15
    // without checking the length, so each needs at least sixteen characters. In the drum patterns
    // 'x' is a hit and everything else a rest.
    const char* kick;
    const char* snare;
    const char* hat;
    // '.' holds the previous note, 'o' plays the chord root an octave up, and any other character
    // plays the chord root.
    const char* bassLine;
    bool arpeggio;
    // Degrees count from the bar's chord, not from the key. Bars beyond the end of this list
    // simply have no tune.
    std::vector<std::vector<int>> tune; // per bar: {step, length, degree} triples
    std::uint64_t seed;
    // loop() reads only the colour from this; the transposition must already be in `root`.
    Recolour colour = kDefaultSet;
};

// Turns a zero-based scale degree, which may lie outside one octave, into semitones above the
// tonic. In major, 8 gives 12 + 2 = 14.
int scaleStep(bool minor, int index) {
    static constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int natural[7] = {0, 2, 3, 5, 7, 8, 10};
    // Rounds towards minus infinity, since plain division would round -1 to octave 0 and index the
    // table at -1. Here -1 gives octave -1 and entry 6, so 11 - 12 = -1 semitone in major.
    const int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
    return octave * 12 + (minor ? natural : major)[index - octave * 7];
}

Track loop(const LoopSpec& spec) {
    // Length of a sixteenth note: 0.15 seconds at 100 beats a minute.
    const double stepSec = 60.0 / spec.bpm / 4.0;
    const int bars = static_cast<int>(spec.progression.size());
    const std::size_t length = frames(bars * 16 * stepSec);
    Track t;
    std::uint64_t seed = spec.seed;
    for (int bar = 0; bar < bars; ++bar) {
        const int chord = spec.progression[static_cast<std::size_t>(bar)];
        // Each position is computed from the start of the loop, so rounding to frames does not add
        // up from step to step.
        const auto at = [&](int s) { return frames((bar * 16 + s) * stepSec); };
        std::vector<double> triad;
        for (int k = 0; k < 3; ++k) {
            // Steps of two degrees stack thirds into a triad. The loops below fold each note into
            // root - 10 to root + 2, which keeps neighbouring chords close together. With root 67
            // and chord 5, the notes 64, 67, 71 become 64, 67, 59.
            int midi = spec.root - 12 + scaleStep(spec.minor, chord + 2 * k);
            while (midi > spec.root + 2)
                midi -= 12;
            while (midi < spec.root - 10)
                midi += 12;
            triad.push_back(midi);
        }
        pad(t, at(0), 16 * stepSec + 0.05, triad, 0.12f);
        for (int s = 0; s < 16; ++s) {
            if (spec.kick[s] == 'x') kick(t, at(s), 0.7f);
            if (spec.snare[s] == 'x') snare(t, at(s), 0.35f, ++seed);
            if (spec.hat[s] == 'x') hat(t, at(s), 0.1f, false, ++seed);
            if (spec.bassLine[s] != '.') {
                // A bass note lasts until the next non-dot character or the end of the bar; it
                // never crosses into the next one. "r.....r." holds the first note for six steps,
                // of which 90 percent sounds.
                int end = s + 1;
                while (end < 16 && spec.bassLine[end] == '.')
                    ++end;
                const int octave = spec.bassLine[s] == 'o' ? 12 : 0;
                bass(t, at(s), (end - s) * stepSec * 0.9,
                     spec.root - 24 + scaleStep(spec.minor, chord) % 12 + octave, 0.45f);
            }
            // Every second step plays the next triad note an octave up, on alternating sides. The
            // cycle of three restarts with each bar.
            if (spec.arpeggio && s % 2 == 0)
                pluck(t, at(s), stepSec * 1.8, triad[static_cast<std::size_t>((s / 2) % 3)] + 12, 0.08f,
                      s % 4 ? 0.4f : -0.4f);
        }
        if (static_cast<std::size_t>(bar) < spec.tune.size()) {
            const auto& line = spec.tune[static_cast<std::size_t>(bar)];
            // The bound skips an incomplete triple at the end of a line.
            for (std::size_t i = 0; i + 2 < line.size(); i += 3) {
                const double midi =
                    spec.root + 12 + scaleStep(spec.minor, chord + line[i + 2]) - (chord > 3 ? 12 : 0);
                // Bar and index make a separate seed for each note, independent of the drum
                // counter. Bars stay apart as long as a line has no more than 64 numbers.
                tuneNote(t, at(line[i]), line[i + 1] * stepSec + 0.3, midi, 0.18f, 0.1f, spec.colour,
                         spec.seed + static_cast<std::uint64_t>(bar) * 64 + i);
            }
        }
    }
    // Must come before normalizing: folding the tails adds them to the opening samples and can
    // raise the peak.
    t.wrapTo(length);
    t.normalize(0.8f);
    if (spec.colour.colour == Colour::Chip) { // whole holds, so the seam stays where it was
        crush(t, 4, 5);
        // Rounding can move the peak: 0.8 * 16 = 12.8 rounds to 13, which is 0.8125. The second
        // pass brings it back to 0.8.
        t.normalize(0.8f);
    }
    return t;
}

// Eight bars, about 27 seconds. The last bar sits on the dominant, which leads back to the tonic
// when the loop restarts.
LoopSpec freakyMenu() {
    // 71 beats a minute: the title screen counts its intro on this tempo.
    return {71,
            67, // G major
            false,
            {0, 5, 3, 4, 0, 5, 1, 4},
            "x.......x.......",
            "....x.......x...",
            "..x...x...x...x.",
            "r.....r.r...o...",
            true,
            {{0, 4, 4, 4, 4, 2, 8, 8, 0},
             {0, 6, 2, 6, 2, 4, 8, 8, 2},
             {0, 4, 4, 4, 2, 5, 6, 2, 4, 8, 8, 2},
             {0, 8, 4, 8, 8, 2},
             {0, 4, 4, 4, 4, 2, 8, 8, 0},
             {0, 6, 2, 6, 2, 4, 8, 8, 2},
             {0, 4, 4, 4, 4, 2, 8, 4, 0, 12, 4, 2},
             {0, 16, 4}},
            0x6d656e75};
}

// Eight bars, about 21 seconds, without a snare. The last two bars both rest on the tonic.
LoopSpec breakfast() {
    return {90,
            65, // F major, ii V I vi
            false,
            {1, 4, 0, 5, 1, 4, 0, 0},
            "x.........x.....",
            "................",
            "..x...x...x...x.",
            "r.....r...r.....",
            true,
            {{0, 6, 2, 8, 8, 4},
             {0, 4, 4, 4, 4, 2, 8, 8, 0},
             {0, 12, 2},
             {0, 4, 0, 4, 4, 2, 8, 8, 4},
             {0, 6, 2, 8, 8, 4},
             {0, 4, 4, 4, 4, 2, 8, 8, 0},
             {0, 8, 4, 8, 8, 2},
             {0, 16, 0}},
            0x627265616b};
}

// Four bars, 9.6 seconds. The transposition goes into the root here, so the lead's version is
// built on 59 instead of 57, while the colour is passed on for the tune.
LoopSpec gameOverLoop(const Recolour& colour) {
    // The game-over screen follows this music at 100 beats a minute.
    return {100,
            57 + colour.transpose, // A minor, i VI iv v
            true,
            {0, 5, 3, 4},
            "x.......x.......",
            "................",
            "....x.......x...",
            "r.......r.......",
            false,
            {{0, 8, 4, 8, 8, 2}, {0, 8, 2, 8, 8, 0}, {0, 8, 2, 8, 8, 4}, {0, 16, 4}},
            0x6f766572,
            colour};
}

// ---- dialogue and intro sounds -------------------------------------------------------------
Track angryBox() {
    // Noise rises while the tone falls an octave.
    Track t;
    noiseSweep(t, 0, 0.35, 300, 3000, 1.5, 0.6f, 91);
    glide(t, 0, 0.4, 45, 33, 0.5f, 0.0f);
    return finish(t);
}

// Two octave falls a fifth apart; the slight delay and opposite pans keep them from merging.
Track angry() {
    Track t;
    glide(t, 0, 0.5, 50, 38, 0.6f, -0.2f);
    glide(t, frames(0.02), 0.5, 57, 45, 0.35f, 0.2f);
    return finish(t);
}

Track clickText() {
    Track t;
    pluck(t, 0, 0.05, 91, 0.6f, 0.0f);
    return finish(t, 0.6f);
}

Track pixelText() {
    Track t;
    // Same start and end pitch, so a steady 40-millisecond tone.
    glide(t, 0, 0.04, 84, 84, 0.5f, 0.0f);
    return finish(t, 0.5f);
}

Track rivalDies() {
    Track t;
    glide(t, 0, 1.6, 72, 36, 0.5f, 0.0f);
    noiseSweep(t, frames(0.3), 2.2, 6000, 200, 1.2, 0.5f, 92);
    bell(t, frames(2.0), 1.2, 48, 0.4f, 0.0f);
    return finish(t);
}

// Both directions share the switch clack of snare and kick; only turning on adds the rising sweep.
Track lights(bool on) {
    Track t;
    snare(t, 0, 0.4f, on ? 93 : 94);
    kick(t, frames(0.02), 0.7f);
    if (on) noiseSweep(t, frames(0.05), 0.8, 400, 5000, 2.0, 0.25f, 95);
    return finish(t);
}

// The pixel week's lead-in music: a light school tune, and its eerie minor twin.
LoopSpec recess(bool scary) {
    if (scary)
        return {80,
                52, // E minor, slow
                true,
                {0, 5, 3, 4, 0, 5, 6, 4},
                "x...............",
                "................",
                "....x.......x...",
                "r.......r.......",
                false,
                {{0, 8, 4, 8, 8, 2},
                 {0, 16, 0},
                 {0, 8, 2, 8, 8, 4},
                 {0, 16, 6},
                 {0, 8, 4, 8, 8, 2},
                 {0, 16, 0},
                 {0, 8, 2, 8, 8, -1},
                 {0, 16, 0}},
                0x73636172};
    return {110,
            67, // G major
            false,
            {0, 3, 4, 0, 5, 3, 4, 0},
            "x.......x.......",
            "....x.......x...",
            "x.x.x.x.x.x.x.x.",
            "r...r...r...f...",
            true,
            {{0, 4, 2, 4, 4, 4, 8, 8, 2},
             {0, 8, 0, 8, 8, 2},
             {0, 4, 4, 4, 4, 2, 8, 8, 0},
             {0, 16, 2},
             {0, 4, 2, 4, 4, 4, 8, 8, 5},
             {0, 8, 4, 8, 8, 2},
             {0, 4, 1, 4, 4, 2, 8, 8, 1},
             {0, 16, 0}},
            0x726563657373};
}

// Jobs receive functions rather than finished tracks. Each renderer builds its own Track and uses
// fixed seeds, so its result does not depend on the order of the jobs.
void generateEffects(Pack& pack) {
    EncodeJobs jobs;
    const auto sound = [&](const std::string& key, std::function<Track()> render) {
        jobs.add("default", "assets/sounds/" + key + ".ogg", AssetType::SOUND, std::move(render));
    };
    const auto music = [&](const std::string& key, std::function<Track()> render) {
        jobs.add("default", "assets/music/" + key + ".ogg", AssetType::MUSIC, std::move(render));
    };
    music("freakyMenu", [] { return loop(freakyMenu()); });
    music("breakfast", [] { return loop(breakfast()); });
    const std::pair<const char*, Recolour> sets[] = {
        {"", kDefaultSet}, {"-pixel", kPixelSet}, {"-rilo", kLeadSet}};
    for (const auto& [suffix, colour] : sets) {
        // The copy in the capture is needed because a structured binding cannot be captured by
        // name before C++20.
        music(std::string("gameOver") + suffix, [c = colour] { return loop(gameOverLoop(c)); });
        music(std::string("gameOverEnd") + suffix, [c = colour] { return gameOverEnd(c); });
        sound(std::string("tvr_loss_sfx") + suffix, [c = colour] { return lossSound(c); });
    }

    sound("scrollMenu", scrollMenu);
    sound("confirmMenu", confirmMenu);
    sound("cancelMenu", cancelMenu);
    sound("startscreenEnter", startscreenEnter);
    sound("intro3", [] { return countdown(67, Vowel::I, 0.3, false); });
    sound("intro2", [] { return countdown(67, Vowel::U, 0.3, false); });
    sound("intro1", [] { return countdown(67, Vowel::A, 0.3, false); });
    sound("introGo", [] { return countdown(74, Vowel::O, 0.55, true); });
    // The loop variable is captured by value, since it is gone by the time run() is called.
    for (int i = 1; i <= 3; ++i)
        sound("missnote" + std::to_string(i), [i] { return missNote(i); });
    for (int i = 1; i <= 4; ++i)
        sound("GF_" + std::to_string(i), [i] { return gfBlip(i - 1); });
    sound("SNAP", snap);
    // Lengths grow from 1.5 to 2.4 seconds, and seeds 71 to 74 make four different crowds.
    for (int i = 1; i <= 4; ++i)
        sound("Cheer" + std::to_string(i),
              [i] { return crowd(1.2 + 0.3 * i, 70 + static_cast<std::uint64_t>(i), 2); });
    sound("Crowd", [] { return crowd(2.5, 80, 3); });
    sound("Awww", [] { return crowd(1.6, 81, -4); });

    sound("ANGRY_TEXT_BOX", angryBox);
    sound("ANGRY", angry);
    sound("clickText", clickText);
    sound("pixelText", pixelText);
    sound("Rival_Dies", rivalDies);
    sound("Lights_Shut_off", [] { return lights(false); });
    sound("Lights_Turn_On", [] { return lights(true); });
    music("Recess", [] { return loop(recess(false)); });
    music("RecessScary", [] { return loop(recess(true)); });

    // Added directly because these paths lie outside the assets/ folders that the two helpers
    // prepend.
    jobs.add("default", "nexus/sounds/beep.ogg", AssetType::SOUND, beep);
    jobs.add("default", "nexus/sounds/nexus.ogg", AssetType::SOUND, splashJingle);
    jobs.add("default", "nexus/sounds/type.ogg", AssetType::SOUND, typeClick);
    // Has to follow every add() call, as it works on the collected list.
    jobs.run(pack);
}

} // namespace

ASSETGEN_GENERATOR("audio-effects", generateEffects);

} // namespace assetgen::audio
