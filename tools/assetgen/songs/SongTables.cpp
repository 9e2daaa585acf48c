// The composition tables of the songs. Motif steps are sixteenths over two bars;
// degrees are scale steps above the chord root of the bar the note starts in.

#include "tools/assetgen/songs/Song.h"

namespace assetgen::songs {

namespace {

const std::vector<Groove> kGrooves = {
    // 0: silence
    {"................", "................", "................", "................"},
    // 1: intro, a pulse and a light hat
    {"x.......x.......", "................", "..x...x...x...x.", "r.......r......."},
    // 2: the main groove
    {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "r..r..r.r..r.o.."},
    // 3: driving chorus
    {"x...x...x...x...", "....x.......x..x", "xxxoxxxoxxxoxxxo", "r.r.r.r.o.r.f.r."},
    // 4: half-time break
    {"x...............", "........x.......", "x...x...x...x...", "r..............."},
    // 5: ending hit
    {"x...............", "................", "o...............", "r..............."},
};

audio::VoiceStyle lowVoice() {
    return {1.0, 0.04, 5.2, 0.3, -0.15f};
}
audio::VoiceStyle boyVoice() {
    return {1.12, 0.05, 5.8, 0.25, 0.15f};
}
audio::VoiceStyle girlVoice() {
    return {1.2, 0.06, 6.0, 0.25, -0.1f};
}

// Form building blocks. A block trades the song's four motifs: the pair A-B sung by each side
// for four bars, then C and D traded every two bars (16 bars in all).
struct FormBuilder {
    std::vector<Part> parts;
    FormBuilder& rest(int bars, int groove = 1) {
        parts.push_back({bars, Nobody, "", groove, true});
        return *this;
    }
    FormBuilder& verse(int groove = 2, bool arpeggio = false) {
        parts.push_back({4, Opponent, "AB", groove, arpeggio});
        parts.push_back({4, Player, "AB", groove, arpeggio});
        return *this;
    }
    FormBuilder& trade(const char* motif, int groove = 3) {
        parts.push_back({2, Opponent, motif, groove, true});
        parts.push_back({2, Player, motif, groove, true});
        return *this;
    }
    FormBuilder& block(int groove = 3, int times = 1) {
        for (int k = 0; k < times; ++k)
            verse(k % 2 ? groove : 2, k % 2 == 1).trade("C", groove).trade("D", groove);
        return *this;
    }
    std::vector<Part> end() {
        parts.push_back({1, Nobody, "", 5, false});
        return parts;
    }
};

// Another song on the motifs of an earlier one: its own title, key, tempo, form and seed.
SongTable variant(const SongTable& base, std::string title, int bpm, int root, bool minor,
                  std::vector<int> progression, std::vector<Part> form, std::uint64_t seed) {
    SongTable t = base;
    t.title = std::move(title), t.bpm = bpm, t.root = root, t.minor = minor;
    t.progression = std::move(progression), t.form = std::move(form), t.seed = seed;
    return t;
}

std::vector<SongTable> build() {
    std::vector<SongTable> songs;

    songs.push_back(SongTable{
        "Tutorial",
        "gf",
        100,
        60, // C major
        false,
        {0, -2, 3, -3}, // I vi IV V
        {
            {{0, 4, 2},
             {4, 2, 4},
             {6, 2, 2},
             {8, 4, 0},
             {12, 4, 2},
             {16, 2, 4},
             {18, 2, 5},
             {20, 4, 4},
             {24, 8, 2}},
            {{0, 2, 0},
             {2, 2, 1},
             {4, 4, 2},
             {8, 2, 4},
             {10, 2, 2},
             {12, 4, 0},
             {16, 4, 4},
             {20, 4, 2},
             {24, 6, 0}},
            {{0, 6, 4},
             {6, 2, 2},
             {8, 4, 0},
             {12, 4, 2},
             {16, 2, 4},
             {18, 2, 4},
             {20, 2, 5},
             {22, 2, 4},
             {24, 8, 2}},
        },
        kGrooves,
        {
            {4, Nobody, "", 1, true},
            {4, Opponent, "AB", 2, false},
            {4, Player, "AB", 2, false},
            {4, Opponent, "BC", 2, true},
            {4, Player, "BC", 2, true},
            {2, Opponent, "C", 3, true},
            {2, Player, "C", 3, true},
            {4, Nobody, "", 1, true},
            {1, Nobody, "", 5, false},
        },
        girlVoice(),
        boyVoice(),
        0,
        {1.3, 1.5, 1.7},
        0x7475746f7269616cull,
    });

    songs.push_back(SongTable{
        "Vude",
        "rilo",
        200,
        57, // A minor
        true,
        {0, 5, 2, 6}, // i VI III VII
        {
            {{0, 2, 0},
             {2, 2, 0},
             {4, 2, 2},
             {6, 1, 4},
             {7, 1, 2},
             {8, 4, 0},
             {12, 2, -1},
             {14, 2, 0},
             {16, 3, 2},
             {19, 1, 1},
             {20, 2, 0},
             {22, 2, -1},
             {24, 8, 0}},
            {{0, 1, 4},
             {1, 1, 4},
             {2, 2, 2},
             {4, 2, 4},
             {6, 2, 5},
             {8, 6, 4},
             {14, 2, 2},
             {16, 2, 0},
             {18, 2, 2},
             {20, 2, 4},
             {22, 2, 2},
             {24, 4, 0},
             {28, 4, -1}},
            {{0, 4, 4},
             {4, 2, 2},
             {6, 2, 4},
             {8, 2, 7},
             {10, 2, 6},
             {12, 4, 4},
             {16, 2, 2},
             {18, 1, 4},
             {19, 1, 2},
             {20, 2, 0},
             {22, 2, 2},
             {24, 8, 0}},
            {{0, 1, 0},
             {1, 1, 2},
             {2, 1, 4},
             {3, 1, 2},
             {4, 2, 0},
             {6, 2, 2},
             {8, 2, 4},
             {10, 2, 5},
             {12, 4, 4},
             {16, 1, 4},
             {17, 1, 5},
             {18, 2, 4},
             {20, 2, 2},
             {22, 2, 0},
             {24, 4, 2},
             {28, 4, 0}},
        },
        kGrooves,
        FormBuilder()
            .rest(4)
            .block(3, 6)
            .rest(2, 4)
            .block(3)
            .trade("C")
            .rest(1, 4)
            .rest(2, 4) // beats 492 to 499: the opponent's "hey" and the zoom back
            .block(3)
            .rest(2) // beat 566: the crowd and the banner
            .end(),
        lowVoice(),
        boyVoice(),
        -12,
        {1.6, 1.9, 2.2},
        0x76756465ull,
        "bf",
        "gf-expo",
        "expo",
    });

    songs.push_back(SongTable{
        "Zuvovidur",
        "rilo",
        170,
        64, // E minor
        true,
        {0, 3, 5, 4}, // i iv VI v
        {
            {{0, 2, 0},
             {2, 2, 2},
             {4, 2, 4},
             {6, 2, 2},
             {8, 2, 0},
             {10, 2, -1},
             {12, 4, 0},
             {16, 2, 2},
             {18, 2, 4},
             {20, 2, 5},
             {22, 2, 4},
             {24, 4, 2},
             {28, 4, 0}},
            {{0, 4, 4},
             {4, 4, 2},
             {8, 2, 0},
             {10, 2, 2},
             {12, 2, 4},
             {14, 2, 2},
             {16, 6, 0},
             {22, 2, -1},
             {24, 8, 0}},
            {{0, 2, 7},
             {2, 2, 6},
             {4, 2, 4},
             {6, 2, 2},
             {8, 1, 4},
             {9, 1, 2},
             {10, 2, 0},
             {12, 4, 2},
             {16, 2, 4},
             {18, 2, 4},
             {20, 2, 2},
             {22, 2, 0},
             {24, 4, -1},
             {28, 4, 0}},
            {{0, 3, 4},
             {3, 3, 2},
             {6, 2, 0},
             {8, 2, 2},
             {10, 1, 4},
             {11, 1, 5},
             {12, 4, 4},
             {16, 3, 2},
             {19, 3, 0},
             {22, 2, -1},
             {24, 8, 0}},
        },
        kGrooves,
        FormBuilder()
            .rest(4)
            .block(3, 2)
            .verse(3, true)
            .trade("C")
            .rest(2, 4) // beat 198 the blackout, 200 the lights
            .block(3)
            .rest(3) // beats 264 to 269: the lights go, the crowd cheers
            .end(),
        lowVoice(),
        boyVoice(),
        -12,
        {1.9, 2.2, 2.5},
        0x7a75766f76696475ull,
        "bf",
        "gf-expo",
        "expo",
    });

    songs.push_back(SongTable{
        "Voca",
        "rilo-voca",
        160,
        62, // D major
        false,
        {0, -3, -2, 3}, // I V vi IV
        {
            {{0, 3, 2},
             {3, 1, 1},
             {4, 4, 0},
             {8, 2, 2},
             {10, 2, 4},
             {12, 4, 5},
             {16, 4, 4},
             {20, 2, 2},
             {22, 2, 1},
             {24, 8, 0}},
            {{0, 2, 4},
             {2, 2, 4},
             {4, 2, 5},
             {6, 2, 4},
             {8, 4, 2},
             {12, 4, 0},
             {16, 2, 2},
             {18, 2, 1},
             {20, 2, 0},
             {22, 2, -1},
             {24, 8, 0}},
            {{0, 2, 0},
             {2, 2, 2},
             {4, 2, 4},
             {6, 2, 7},
             {8, 4, 6},
             {12, 2, 4},
             {14, 2, 2},
             {16, 4, 4},
             {20, 4, 2},
             {24, 4, 0},
             {28, 2, 2},
             {30, 2, 4}},
            {{0, 1, 4},
             {1, 1, 5},
             {2, 2, 4},
             {4, 2, 2},
             {6, 2, 0},
             {8, 1, 2},
             {9, 1, 4},
             {10, 2, 5},
             {12, 4, 4},
             {16, 2, 2},
             {18, 2, 4},
             {20, 2, 2},
             {22, 2, 0},
             {24, 8, 0}},
        },
        kGrooves,
        FormBuilder()
            .rest(5)
            .verse()
            .trade("C")
            .trade("D")
            .verse(2, true)
            .block(3) // beats 116 to 179 bump the cameras
            .rest(2, 4)
            .verse(2, true)
            .trade("C")
            .rest(2, 4)
            .block(3)   // beats 244 to 307 again
            .rest(6, 4) // beat 312 the fade to black, 324 the banner
            .end(),
        lowVoice(),
        boyVoice(),
        -12,
        {1.7, 2.0, 2.3},
        0x766f6361ull,
        "bf-voca",
        "gf-voca",
        "expo-two",
    });

    // Week 1's last song plays on a stage without the opponent; week 2 on the concert stage.
    // Copies: the list grows below.
    const SongTable tutorial = songs[0], vude = songs[1], zuvovidur = songs[2], voca = songs[3];
    songs.push_back(variant(vude, "Endless", 190, 59, true, {0, 5, 3, 4},
                            FormBuilder().rest(4).block(3, 5).rest(2, 4).trade("C").rest(1).end(),
                            0x656e646c657373ull));
    // No opponent stands on the endless stage: the chart names the one that is never seen, whose
    // health icon is empty too.
    // The camera looks higher there than on the expo stage, where the speaker dancer stands on
    // the floor below the player: the dancer who stands on her own platform dances instead.
    songs.back().stage = "endless", songs.back().player2 = "invisible", songs.back().gfVersion = "gf";
    songs.push_back(variant(voca, "Veggie", 170, 65, false, {0, 3, -3, -2},
                            FormBuilder().rest(4).block(3, 3).verse(3, true).rest(2, 4).end(),
                            0x766567676965ull));
    songs.push_back(variant(
        tutorial, "Adore", 130, 67, false, {0, -3, -2, 3},
        FormBuilder().rest(4).verse().trade("A", 2).trade("B", 2).verse(3, true).trade("C").rest(2, 4).end(),
        0x61646f7265ull));
    songs.push_back(variant(zuvovidur, "SIU", 170, 61, true, {0, 5, 6, 4},
                            FormBuilder().rest(4).block(3, 3).verse(3, true).trade("C").rest(2, 4).end(),
                            0x736975ull));
    songs.push_back(variant(vude, "Vanish", 200, 56, true, {0, 3, 5, 4},
                            FormBuilder().rest(4).block(3, 5).verse(3, true).trade("D").rest(2, 4).end(),
                            0x76616e697368ull));
    for (std::size_t k = songs.size() - 4; k < songs.size(); ++k) {
        songs[k].player1 = "bf", songs[k].player2 = "rilo", songs[k].gfVersion = "carol";
        songs[k].stage = "concert";
    }
    songs.back().player2 = "rilo-mad";

    // The hidden song the title screen starts straight away: the lead on the expo stage, one
    // chart (normal) and no free-play entry. (The plain stage stands the player 340 higher and
    // the lead 92 lower than the expo stage does: no one frame of the lead's keeps both singers
    // in view there and on the expo stage, so the lead sings on the stages his frame fits.)
    SongTable infinite = variant(vude, "Infinite", 140, 62, false, {0, -3, 3, -2},
                                 FormBuilder().rest(4).block(3, 2).rest(2, 4).end(), 0x696e66696e697465ull);
    infinite.player1 = "bf", infinite.player2 = "rilo", infinite.gfVersion = "gf-expo",
    infinite.stage = "expo";
    infinite.hidden = true;
    songs.push_back(infinite);
    return songs;
}

} // namespace

const std::vector<SongTable>& songTables() {
    static const std::vector<SongTable> tables = build();
    return tables;
}

} // namespace assetgen::songs
