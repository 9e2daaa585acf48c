// From a composition table to audio and charts:
//   arrange             lays the form out on the song's grid of sixteenths
//   renderInstrumental  drums, bass, pads and arpeggios
//   renderVoices        the two singers
//   chartJson           the charts, one note per sung note

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tools/assetgen/songs/Song.h"

namespace assetgen::songs {

using audio::frames;
using audio::kRate;
using audio::Track;

namespace {

// Converts a scale degree into semitones above the tonic. Division rounds down, not toward zero,
// so degrees below the tonic land in the octave beneath. For -1 the octave is -1 and the step
// within it 6, giving -12 + 11 = -1 in major and -12 + 10 = -2 in minor.
int scaleStep(bool minor, int index) {
    static constexpr int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int natural[7] = {0, 2, 3, 5, 7, 8, 10};
    const int octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
    const int within = index - octave * 7;
    return octave * 12 + (minor ? natural : major)[within];
}

// The progression repeats from the first bar of the song, not of each part. It must hold at least
// one chord, since the remainder divides by its size.
int chordOf(const SongTable& t, int bar) {
    return t.progression[static_cast<std::size_t>(bar) % t.progression.size()];
}

// The melody keeps near the tonic: chords high in the scale are taken from below.
int melodicChordRoot(int degree) {
    // Degree 5 becomes -2, the same chord an octave lower, while 0 to 3 and negative degrees stay
    // as they are.
    return degree > 3 ? degree - 7 : degree;
}

constexpr audio::Vowel kVowels[] = {audio::Vowel::A, audio::Vowel::O, audio::Vowel::E, audio::Vowel::A,
                                    audio::Vowel::I, audio::Vowel::O, audio::Vowel::U, audio::Vowel::E};

// The arrow of a sung note follows its scale step, so a repeated tune repeats its arrows;
// the fifth and above fold onto the middle lanes to keep all four in use.
int laneOf(int degree) {
    static constexpr int lanes[7] = {0, 1, 2, 3, 1, 2, 3};
    // The second remainder handles degrees below the tonic: -1 % 7 is -1 in C++, which becomes 6
    // and so lane 3.
    return lanes[((degree % 7) + 7) % 7];
}

// Silence left before the next sung note, so every onset starts from quiet.
constexpr double kVocalGap = 0.03;

} // namespace

std::string folderOf(const std::string& title) {
    std::string folder;
    // tolower is undefined for negative values other than EOF, so the character goes through
    // unsigned char first.
    for (char c : title)
        folder += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folder;
}

std::string chartName(const std::string& title, Difficulty difficulty) {
    const std::string folder = folderOf(title);
    switch (difficulty) {
    case Difficulty::Easy:
        return folder + "-easy";
    case Difficulty::Normal:
        return folder;
    case Difficulty::Hard:
        return folder + "-hard";
    }
    return folder;
}

// Walks the form once, turning each motif letter into notes at absolute steps, then sorts and
// checks them. The result keeps a pointer to the table, so the table must outlive it; the static
// list behind songTables() does. Throws std::logic_error on an unknown motif letter or overlapping
// notes.
Arrangement arrange(const SongTable& table) {
    // A beat lasts 60000 / bpm milliseconds and a step is a quarter of it: at 100 BPM, 600 ms and
    // 150 ms.
    Arrangement a{&table, 0, 60000.0 / table.bpm / 4.0, {}, {}, 0.0};
    int bar = 0;
    for (const Part& part : table.form) {
        const std::string motifs = part.motifs;
        for (int b = 0; b < part.bars; ++b)
            a.barSinger.push_back(part.singer);
        for (std::size_t m = 0; m < motifs.size(); ++m) {
            // A character below 'A' gives a negative difference that wraps to a huge index, so the
            // one range check rejects it too.
            const auto index = static_cast<std::size_t>(motifs[m] - 'A');
            if (index >= table.motifs.size()) throw std::logic_error(table.title + ": no motif " + motifs[m]);
            const int motifBar = bar + static_cast<int>(m) * 2;
            int noteIndex = 0;
            for (const MotifNote& n : table.motifs[index]) {
                const int step = motifBar * kStepsPerBar + n.step;
                // The chord is that of the bar the note starts in, so a motif's second half
                // follows the next chord. In "Tutorial" the note {16, 2, 4} of the first motif A
                // falls on step 80, bar 5, chord -2: degree 2, four semitones above 60, MIDI 64,
                // lane 2.
                const int degree = melodicChordRoot(chordOf(table, step / kStepsPerBar)) + n.degree;
                // The octave shift goes into the pitch but not into the degree, so it leaves the
                // arrows unchanged.
                const int octave = part.singer == Opponent ? table.opponentOctave : 0;
                SungNote note{step,
                              n.length,
                              part.singer,
                              static_cast<double>(table.root + octave + scaleStep(table.minor, degree)),
                              kVowels[noteIndex % 8],
                              laneOf(degree)};
                a.vocal.push_back(note);
                ++noteIndex;
            }
        }
        bar += part.bars;
    }
    a.bars = bar;
    // Parts may place notes in any order, but the overlap check, the run test in keptNotes and the
    // forward cursor in lyricsText all need them ascending by step.
    std::sort(a.vocal.begin(), a.vocal.end(),
              [](const SungNote& x, const SungNote& y) { return x.step < y.step; });
    // Once sorted, comparing neighbours is enough. A note may end exactly where the next begins:
    // step 0 with length 4 followed by step 4 passes.
    for (std::size_t i = 1; i < a.vocal.size(); ++i)
        if (a.vocal[i - 1].step + a.vocal[i - 1].length > a.vocal[i].step)
            throw std::logic_error(table.title + ": overlapping sung notes at step " +
                                   std::to_string(a.vocal[i].step));
    // The last bar is a final hit; let it ring out.
    a.lengthSeconds = a.bars * kStepsPerBar * a.stepMs / 1000.0 + 1.5;
    return a;
}

Track renderInstrumental(const Arrangement& a) {
    const SongTable& t = *a.table;
    Track out;
    out.resize(frames(a.lengthSeconds));
    const double stepSec = a.stepMs / 1000.0;
    // Each position is computed from the song's start, so rounding to frames does not add up over
    // the bars.
    const auto at = [&](int step) { return frames(step * stepSec); };
    // Raised before every snare and hat, so each hit gets its own seed while the same table
    // repeats the same sequence on every run.
    std::uint64_t seed = t.seed;

    int bar = 0;
    for (const Part& part : t.form) {
        const Groove& g = t.grooves.at(static_cast<std::size_t>(part.groove));
        for (int b = 0; b < part.bars; ++b, ++bar) {
            const int chord = chordOf(t, bar);
            const int barStep = bar * kStepsPerBar;
            const bool last = bar == static_cast<int>(a.barSinger.size()) - 1;
            for (int s = 0; s < kStepsPerBar; ++s) {
                const std::size_t f = at(barStep + s);
                if (g.kick[s] == 'x') audio::kick(out, f, 0.9f);
                if (g.snare[s] == 'x') audio::snare(out, f, 0.5f, ++seed);
                if (g.hat[s] == 'x') audio::hat(out, f, s % 4 == 0 ? 0.22f : 0.14f, false, ++seed);
                if (g.hat[s] == 'o') audio::hat(out, f, 0.16f, true, ++seed);
                const char bassChar = g.bass[s];
                if (bassChar != '.') {
                    // A bass note holds to the next mark or the bar's end, never into the next
                    // bar, where the chord may change. In "r..r..r.r..r.o.." the first lasts 3
                    // steps, as does the final 'o' at 13.
                    int end = s + 1;
                    while (end < kStepsPerBar && g.bass[end] == '.')
                        ++end;
                    int interval = 0;
                    // Counting four scale steps up keeps the fifth in key: 7 semitones above most
                    // chords, but 6 above degree 6 in major.
                    if (bassChar == 'f') interval = scaleStep(t.minor, chord + 4) - scaleStep(t.minor, chord);
                    if (bassChar == 'o') interval = 12;
                    const double midi = t.root - 24 + scaleStep(t.minor, chord) % 12 + interval;
                    const double length = last ? 2.0 : (end - s) * stepSec * 0.92;
                    audio::bass(out, f, length, midi, 0.5f);
                }
            }
            // Chord: a triad voiced around the tonic, held for the bar (or rung out at the end).
            std::vector<double> triad;
            // Stacks every other scale step, then folds each tone by octaves into root - 10 to
            // root + 2. That window spans 13 semitones, so a shift of 12 cannot jump over it. With
            // root 60 in major, chord -3 gives 43, 47 and 50, which become 55, 59 and 50.
            for (int k = 0; k < 3; ++k) {
                int midi = t.root - 12 + scaleStep(t.minor, chord + 2 * k);
                while (midi > t.root + 2)
                    midi -= 12;
                while (midi < t.root - 10)
                    midi += 12;
                triad.push_back(midi);
            }
            const double barLength = kStepsPerBar * stepSec;
            audio::pad(out, at(barStep), last ? 1.6 : barLength + 0.02, triad, 0.12f);
            if (part.arpeggio && !last) {
                for (int s = 0; s < kStepsPerBar; s += 2) {
                    // Eighths cycle through the three chord tones an octave above the pad, and
                    // every fourth one jumps a further octave.
                    const double midi =
                        triad[static_cast<std::size_t>((s / 2) % 3)] + 12 + ((s / 2) % 4 == 3 ? 12 : 0);
                    audio::pluck(out, at(barStep + s), stepSec * 1.8, midi, 0.1f, (s % 4) ? 0.4f : -0.4f);
                }
            }
        }
    }
    // Both renderers finish at the arrangement's length, so the instrumental and the voices end
    // together whatever the last notes added.
    out.resize(frames(a.lengthSeconds));
    out.normalize(0.75f);
    return out;
}

Track renderVoices(const Arrangement& a) {
    const SongTable& t = *a.table;
    Track out;
    out.resize(frames(a.lengthSeconds));
    const double stepSec = a.stepMs / 1000.0;
    std::uint64_t seed = t.seed ^ 0x5151;
    for (const SungNote& n : a.vocal) {
        const audio::VoiceStyle& style = n.singer == Player ? t.playerVoice : t.opponentVoice;
        // The step must be longer than the gap: at 200 BPM it is 75 ms, leaving a one-step note 45
        // ms.
        const double length = n.length * stepSec - kVocalGap;
        // The onset frame is the chart note's time rounded to the nearest frame.
        const std::size_t start = static_cast<std::size_t>(std::llround(n.step * a.stepMs * kRate / 1000.0));
        audio::sing(out, start, length, n.midi, n.vowel, style, 0.5f, ++seed);
    }
    out.resize(frames(a.lengthSeconds));
    out.normalize(0.7f);
    return out;
}

namespace {
// Whole numbers are written without a fraction, as the chart editor writes them.
nlohmann::ordered_json number(double v) {
    // The bound lies just under 2^53, where doubles still hold every whole number exactly and the
    // cast to 64 bits cannot overflow.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
    return v;
}

// Which sung notes a difficulty charts: hard every one, normal those on eighths with long
// runs of eighths thinned, easy those on beats.
std::vector<bool> keptNotes(const std::vector<SungNote>& vocal, Difficulty d) {
    std::vector<bool> kept(vocal.size(), true);
    for (std::size_t i = 0; i < vocal.size(); ++i) {
        const int s = vocal[i].step;
        switch (d) {
        case Difficulty::Hard:
            break;
        case Difficulty::Easy:
            kept[i] = s % 4 == 0;
            break;
        case Difficulty::Normal: {
            // Neighbours are looked up among all sung notes, not the kept ones. With notes on 0,
            // 2, 4, 6 and 8, steps 2 and 6 are dropped; if the run stopped at 6, that note would
            // stay.
            const bool runBefore = i > 0 && vocal[i - 1].step == s - 2;
            const bool runAfter = i + 1 < vocal.size() && vocal[i + 1].step == s + 2;
            kept[i] = s % 2 == 0 && !(s % 4 == 2 && runBefore && runAfter);
            break;
        }
        }
    }
    return kept;
}
} // namespace

std::string chartJson(const Arrangement& a, Difficulty difficulty) {
    const SongTable& t = *a.table;
    nlohmann::ordered_json song;
    song["song"] = t.title;
    song["bpm"] = t.bpm;
    // The enumerator's value is the index, so the order of Difficulty must match the order of the
    // speeds.
    song["speed"] = number(t.speeds.at(static_cast<std::size_t>(difficulty)));
    song["needsVoices"] = true;
    song["player1"] = t.player1;
    song["player2"] = t.player2;
    song["gfVersion"] = t.gfVersion;
    song["noteStyle"] = "normal";
    song["stage"] = t.stage;
    song["validScore"] = true;
    song["chartVersion"] = "2";

    auto sections = nlohmann::ordered_json::array();
    const double barMs = kStepsPerBar * a.stepMs;
    const std::vector<bool> kept = keptNotes(a.vocal, difficulty);
    // Bars before the first singer point at the opponent.
    Singer follow = Opponent;
    for (int bar = 0; bar < a.bars; ++bar) {
        // Instrumental bars keep the camera on whoever sang last.
        if (a.barSinger[static_cast<std::size_t>(bar)] != Nobody)
            follow = a.barSinger[static_cast<std::size_t>(bar)];
        auto notes = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < a.vocal.size(); ++i) {
            const SungNote& n = a.vocal[i];
            // A note belongs to the bar of its onset even if held past it. The index i also
            // selects its entry in kept, so the two lists must stay parallel.
            if (n.step / kStepsPerBar != bar || !kept[i]) continue;
            // Held notes become sustains that end a step before the singer stops.
            const double sustain = n.length >= 3 ? (n.length - 2) * a.stepMs : 0.0;
            // Each bar has one singer, whose side mustHitSection names, so lanes 0-3.
            notes.push_back({number(n.step * a.stepMs), n.lane, number(sustain)});
        }
        nlohmann::ordered_json section;
        section["sectionNotes"] = notes;
        section["lengthInSteps"] = kStepsPerBar;
        section["mustHitSection"] = follow == Player;
        section["altAnim"] = false;
        section["bpm"] = t.bpm;
        section["changeBPM"] = false;
        section["typeOfSection"] = 0;
        section["startTime"] = number(bar * barMs);
        // The last section has no end and writes null, wrapped so that both branches have the same
        // type.
        section["endTime"] = bar + 1 < a.bars ? number((bar + 1) * barMs) : nlohmann::ordered_json(nullptr);
        sections.push_back(section);
    }
    song["notes"] = sections;
    song["eventObjects"] = nlohmann::ordered_json::array(
        {{{"name", "Init BPM"}, {"position", 0}, {"value", t.bpm}, {"type", "BPM Change"}}});

    nlohmann::ordered_json root;
    root["song"] = song;
    return root.dump(1);
}

std::string lyricsText(const Arrangement& a) {
    static const char* const syllables[] = {"la", "da", "na", "oh", "yeah", "hey", "go", "now"};
    std::string out;
    const int beats = a.bars * 4;
    std::size_t next = 0;
    for (int beat = 0; beat < beats; ++beat) {
        std::string line;
        // The cursor only moves forward, so each note lands on the line of the beat it starts in.
        while (next < a.vocal.size() && a.vocal[next].step < (beat + 1) * 4) {
            if (!line.empty()) line += ' ';
            // Step and pitch choose the syllable, so the text is the same on every run: step 64 at
            // MIDI 47 gives (32 + 47) % 8 = 7, "now".
            line += syllables[(a.vocal[next].step / 2 + static_cast<int>(a.vocal[next].midi)) % 8];
            ++next;
        }
        const bool barStart = beat % 4 == 0;
        if (line.empty() &&
            (beat == 0 || (barStart && a.barSinger[static_cast<std::size_t>(beat / 4)] == Nobody)))
            line = "-";
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace assetgen::songs
