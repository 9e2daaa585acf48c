#pragma once
// The game's own songs: a composition table per song (tempo, key, chords, grooves,
// melodic motifs and the form that says who sings when), and what is made from it: the
// instrumental, the vocal line and the charts. A chart note is a sung note of the vocal
// line, so every note has a sung onset at exactly its time.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/audio/Instruments.h"
#include "tools/assetgen/audio/Synth.h"

namespace assetgen::songs {

constexpr int kStepsPerBar = 16;

// A sung note of a motif. `step` counts sixteenths from the motif's start (a motif spans
// two bars); `degree` is a scale step above the root of the chord under the note.
struct MotifNote {
    int step;
    int length; // in steps
    int degree;
};
using Motif = std::vector<MotifNote>;

// One bar of drums and bass, 16 characters each: 'x' hit ('o' an open hat), 'r' bass
// root, 'f' its fifth, 'o' its octave, '.' nothing.
struct Groove {
    const char* kick;
    const char* snare;
    const char* hat;
    const char* bass;
};

enum Singer { Nobody = -1, Opponent = 0, Player = 1 };

// A run of bars. `motifs` names the motif of each pair of bars ("AB": bars 1-2 sing A,
// bars 3-4 sing B), or is empty for instrumental bars.
struct Part {
    int bars;
    Singer singer;
    const char* motifs;
    int groove;
    bool arpeggio;
};

struct SongTable {
    std::string title;   // as the menus show it and the chart's "song" holds it
    std::string player2; // the opponent character
    int bpm;
    int root; // MIDI note of the key's tonic in the singers' octave
    bool minor;
    std::vector<int> progression; // chord root per bar as a scale degree, repeating
    std::vector<Motif> motifs;    // A, B, C, ...
    std::vector<Groove> grooves;
    std::vector<Part> form;
    audio::VoiceStyle opponentVoice, playerVoice;
    int opponentOctave;         // semitones added to the opponent's melody
    std::vector<double> speeds; // chart scroll speed: easy, normal, hard
    std::uint64_t seed;
    // Who sings where, as the charts name them: the player, the girlfriend version and the stage.
    std::string player1 = "bf";
    std::string gfVersion = "gf";
    std::string stage = "stage";
    // A hidden song has its normal chart only; the menus never list it.
    bool hidden = false;
};

const std::vector<SongTable>& songTables();

// A note of the vocal line, placed on the song's grid.
struct SungNote {
    int step;   // sixteenths from the start of the song
    int length; // in steps
    Singer singer;
    double midi;
    audio::Vowel vowel;
    int lane; // 0 left, 1 down, 2 up, 3 right
    int stepInBar() const { return step % kStepsPerBar; }
};

struct Arrangement {
    const SongTable* table;
    int bars;
    double stepMs;
    std::vector<Singer> barSinger; // who the camera and the chart side follow in each bar
    std::vector<SungNote> vocal;
    double lengthSeconds; // of both audio files
};

Arrangement arrange(const SongTable& table);
audio::Track renderInstrumental(const Arrangement& arrangement);
audio::Track renderVoices(const Arrangement& arrangement);

enum class Difficulty { Easy, Normal, Hard };
// The chart document ({"song": ...}) as the chart editor writes it.
std::string chartJson(const Arrangement& arrangement, Difficulty difficulty);
// One line per beat for the lyric line: the syllables sung from that beat on, "" where the
// line stays, "-" where it clears (the first line is never empty, which a trim would drop).
std::string lyricsText(const Arrangement& arrangement);
// The chart's file name part: the song folder plus "-easy", "" or "-hard".
std::string folderOf(const std::string& title);
std::string chartName(const std::string& title, Difficulty difficulty);

} // namespace assetgen::songs
