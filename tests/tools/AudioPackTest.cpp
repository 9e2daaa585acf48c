// The generated audio pack and charts, read back as the game reads them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vorbis/vorbisfile.h>

namespace {

const std::filesystem::path kBuild = TUVOLO_BUILD_DIR;
constexpr int kRate = 44100;

struct Audio {
    std::vector<float> mono; // left and right averaged
    std::vector<float> left, right;
    int rate = 0;
    int channels = 0;
};

Audio decode(const std::filesystem::path& path) {
    Audio audio;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        ADD_FAILURE() << "cannot open " << path;
        return audio;
    }
    const vorbis_info* info = ov_info(&file, -1);
    audio.rate = static_cast<int>(info->rate);
    audio.channels = info->channels;
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i) {
            const float l = pcm[0][i];
            const float r = audio.channels > 1 ? pcm[1][i] : l;
            audio.left.push_back(l);
            audio.right.push_back(r);
            audio.mono.push_back((l + r) * 0.5f);
        }
    }
    ov_clear(&file);
    return audio;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The chart loader's own preparation: trim, then cut after the last closing brace.
nlohmann::json readChart(const std::filesystem::path& path) {
    std::string text = readText(path);
    const auto first = text.find_first_not_of(" \t\n\v\f\r");
    text = first == std::string::npos ? "" : text.substr(first);
    while (!text.empty() && text.back() != '}')
        text.pop_back();
    return nlohmann::json::parse(text);
}

struct SongCase {
    const char* title;
    const char* folder;
    const char* player;
    const char* opponent;
    const char* girlfriend;
    const char* stage;
    int keyedBeat;       // the last beat the play screen keys a moment on for this song
    bool hidden = false; // the normal chart only
};

// Each song names the stage and the characters of its week, and runs past the last beat the
// play screen keys on it (the banner, the crowd), so that moment is heard.
const SongCase kSongs[] = {
    {"Tutorial", "tutorial", "bf", "gf", "gf", "stage", 113},
    {"Vude", "vude", "bf", "rilo", "gf-expo", "expo", 567},
    {"Zuvovidur", "zuvovidur", "bf", "rilo", "gf-expo", "expo", 270},
    {"Voca", "voca", "bf-voca", "rilo-voca", "gf-voca", "expo-two", 324},
    {"Endless", "endless", "bf", "invisible", "gf", "endless", 361},
    {"Veggie", "veggie", "bf", "rilo", "carol", "concert", 245},
    {"Adore", "adore", "bf", "rilo", "carol", "concert", 135},
    {"SIU", "siu", "bf", "rilo", "carol", "concert", 263},
    {"Vanish", "vanish", "bf", "rilo-mad", "carol", "concert", 389},
    // The title screen's hidden song.
    {"Infinite", "infinite", "bf", "rilo", "gf-expo", "expo", 0, true},
};
const std::vector<const char*> kSuffixes = {"-easy", "", "-hard"};
const std::vector<const char*>& suffixesOf(const SongCase& song) {
    static const std::vector<const char*> normal = {""};
    return song.hidden ? normal : kSuffixes;
}

std::filesystem::path chartPath(const SongCase& song, const std::string& suffix) {
    return kBuild / "assets/data" / song.folder / (std::string(song.folder) + suffix + ".json");
}

std::vector<double> noteTimes(const nlohmann::json& chart) {
    std::vector<double> times;
    for (const auto& section : chart["notes"])
        for (const auto& note : section["sectionNotes"])
            times.push_back(note[0].get<double>());
    return times;
}

// Onsets: the first frame reaching `high` after a stretch of at least 5 ms below `low`.
std::vector<double> onsetsMs(const std::vector<float>& x) {
    constexpr float low = 0.01f, high = 0.05f;
    constexpr int quietFrames = kRate / 200;
    std::vector<double> onsets;
    int quiet = quietFrames;
    bool armed = true;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float a = std::fabs(x[i]);
        quiet = a < low ? quiet + 1 : 0;
        if (quiet >= quietFrames) armed = true;
        if (armed && a >= high) {
            onsets.push_back(i * 1000.0 / kRate);
            armed = false;
        }
    }
    return onsets;
}

double nearest(const std::vector<double>& sorted, double t) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double best = 1e18;
    if (it != sorted.end()) best = std::min(best, std::fabs(*it - t));
    if (it != sorted.begin()) best = std::min(best, std::fabs(*(it - 1) - t));
    return best;
}

TEST(AudioPackTest, ChartsReadAsTheGameReadsThem) {
    for (const SongCase& song : kSongs) {
        std::vector<std::size_t> counts;
        std::set<double> harder;
        for (const char* suffix : suffixesOf(song)) {
            SCOPED_TRACE(std::string(song.folder) + suffix);
            const auto path = chartPath(song, suffix);
            ASSERT_TRUE(std::filesystem::exists(path));
            const nlohmann::json root = readChart(path);
            ASSERT_TRUE(root.is_object());
            ASSERT_TRUE(root.contains("song"));
            const nlohmann::json& c = root["song"];
            EXPECT_EQ(c["song"], song.title);
            ASSERT_TRUE(c["bpm"].is_number());
            const double bpm = c["bpm"].get<double>();
            EXPECT_GT(bpm, 0);
            EXPECT_TRUE(c["speed"].is_number());
            EXPECT_EQ(c["needsVoices"], true);
            EXPECT_EQ(c["player1"], song.player);
            EXPECT_EQ(c["player2"], song.opponent);
            EXPECT_EQ(c["gfVersion"], song.girlfriend);
            EXPECT_EQ(c["stage"], song.stage);
            EXPECT_EQ(c["noteStyle"], "normal");
            ASSERT_TRUE(c["eventObjects"].is_array());
            ASSERT_FALSE(c["eventObjects"].empty());
            EXPECT_EQ(c["eventObjects"][0]["type"], "BPM Change");
            EXPECT_EQ(c["eventObjects"][0]["position"], 0);
            EXPECT_EQ(c["eventObjects"][0]["value"], bpm);

            ASSERT_TRUE(c["notes"].is_array());
            const double stepMs = 60000.0 / bpm / 4.0;
            double sectionStart = 0;
            std::set<bool> sides;
            std::size_t count = 0;
            for (const auto& section : c["notes"]) {
                ASSERT_TRUE(section["sectionNotes"].is_array());
                ASSERT_TRUE(section["mustHitSection"].is_boolean());
                EXPECT_EQ(section["lengthInSteps"], 16);
                EXPECT_EQ(section["changeBPM"], false);
                EXPECT_EQ(section["bpm"], bpm);
                const double sectionEnd = sectionStart + 16 * stepMs;
                double previous = -1;
                for (const auto& note : section["sectionNotes"]) {
                    ASSERT_EQ(note.size(), 3u);
                    const double time = note[0].get<double>();
                    const int lane = note[1].get<int>();
                    // Tempos whose step is no whole number of ms leave rounding in the last digits.
                    EXPECT_GE(time, sectionStart - 1e-6);
                    EXPECT_LT(time, sectionEnd - 1e-6);
                    EXPECT_GT(time, previous) << "notes sorted within the section";
                    EXPECT_TRUE(lane >= 0 && lane <= 7);
                    EXPECT_GE(note[2].get<double>(), 0.0);
                    previous = time;
                    if (suffix == std::string("-hard")) harder.insert(time);
                    ++count;
                }
                if (!section["sectionNotes"].empty()) sides.insert(section["mustHitSection"].get<bool>());
                sectionStart = sectionEnd;
            }
            EXPECT_EQ(sides.size(), 2u) << "both singers sing";
            EXPECT_GT(c["notes"].size() * 4, static_cast<std::size_t>(song.keyedBeat) + 1)
                << "the sections end before the keyed beat";
            counts.push_back(count);
            if (suffix == std::string("-hard")) {
                // Easier charts are subsets of the hard one.
                for (const char* easier : {"-easy", ""})
                    for (double t : noteTimes(readChart(chartPath(song, easier))["song"]))
                        EXPECT_TRUE(harder.count(t)) << easier << " note at " << t;
            }
        }
        if (counts.size() == 3) {
            EXPECT_LT(counts[0], counts[1]);
            EXPECT_LT(counts[1], counts[2]);
        }
    }
}

TEST(AudioPackTest, EveryChartNoteHasASungOnset) {
    for (const SongCase& song : kSongs) {
        SCOPED_TRACE(song.folder);
        const Audio voices = decode(kBuild / "assets/songs" / song.folder / "Voices.ogg");
        const Audio inst = decode(kBuild / "assets/songs" / song.folder / "Inst.ogg");
        ASSERT_EQ(voices.rate, kRate);
        ASSERT_EQ(voices.channels, 2);
        ASSERT_EQ(inst.channels, 2);
        const double seconds = static_cast<double>(inst.mono.size()) / kRate;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 200.0);
        const double bpm = readChart(chartPath(song, ""))["song"]["bpm"].get<double>();
        EXPECT_GT(seconds, (song.keyedBeat + 1) * 60.0 / bpm) << "the music stops before the keyed beat";
        EXPECT_NEAR(static_cast<double>(voices.mono.size()), static_cast<double>(inst.mono.size()), 1.0);

        const std::vector<double> onsets = onsetsMs(voices.mono);
        for (const char* suffix : suffixesOf(song)) {
            const nlohmann::json chart = readChart(chartPath(song, suffix))["song"];
            const std::vector<double> times = noteTimes(chart);
            ASSERT_FALSE(times.empty());
            EXPECT_LT(times.back(), seconds * 1000.0);
            for (double t : times)
                EXPECT_LE(nearest(onsets, t), 5.0) << suffix << " note at " << t << " ms";
            if (suffix == std::string("-hard")) {
                // The hard chart holds every sung note: no onset is left without a note.
                std::vector<double> sorted = times;
                std::sort(sorted.begin(), sorted.end());
                for (double o : onsets)
                    EXPECT_LE(nearest(sorted, o), 5.0) << "onset at " << o << " ms";
            }
        }
    }
}

// The step from the loop's last frame to frame `to`, and the largest step between neighbouring
// frames around that join: a click is a join step larger than any step around it.
std::pair<float, float> joinStep(const std::vector<float>& x, std::size_t to) {
    const std::size_t n = x.size();
    const auto at = [&](std::size_t i) { return x[i % n]; };
    float around = 0.0f;
    for (std::size_t i = 1; i < 64; ++i) {
        around = std::max(around, std::fabs(at(to + i) - at(to + i - 1)));
        around = std::max(around, std::fabs(x[n - i] - x[n - i - 1]));
    }
    return {std::fabs(at(to) - x[n - 1]), around};
}

TEST(AudioPackTest, MenuMusicLoopsOnWholeBarsWithoutAClick) {
    const Audio music = decode(kBuild / "assets/music/freakyMenu.ogg");
    ASSERT_EQ(music.rate, kRate);
    ASSERT_GT(music.left.size(), 1000u);
    // The title screen counts beats at 71 a minute: the loop must be whole bars of that.
    const double bars = static_cast<double>(music.left.size()) / kRate / (4 * 60.0 / 71.0);
    EXPECT_NEAR(bars, std::round(bars), 0.001);
    EXPECT_GE(std::round(bars), 4.0);

    const double beat = kRate * 60.0 / 71.0;
    for (const std::vector<float>* channel : {&music.left, &music.right}) {
        const auto [seam, around] = joinStep(*channel, 0);
        EXPECT_GT(around, 0.0f) << "the loop point is not silence";
        EXPECT_LE(seam, around);
        // The measure does hear a click: joining the end to the middle of a beat makes one.
        for (double at : {0.375, 1.3}) {
            const auto [badSeam, badAround] = joinStep(*channel, static_cast<std::size_t>(beat * at));
            EXPECT_GT(badSeam, badAround) << "join at beat " << at;
        }
    }
}

// The game-over screen keeps its beat at 100 a minute whichever of its three loops plays: each
// is whole bars of that tempo and joins without a click.
TEST(AudioPackTest, GameOverLoopsKeepTheScreensTempo) {
    for (const char* suffix : {"", "-pixel", "-rilo"}) {
        SCOPED_TRACE(std::string("gameOver") + suffix);
        const Audio music = decode(kBuild / "assets/music" / (std::string("gameOver") + suffix + ".ogg"));
        ASSERT_EQ(music.rate, kRate);
        ASSERT_GT(music.left.size(), 1000u);
        const double bars = static_cast<double>(music.left.size()) / kRate / (4 * 60.0 / 100.0);
        EXPECT_NEAR(bars, std::round(bars), 0.001);
        EXPECT_GE(std::round(bars), 4.0);
        for (const std::vector<float>* channel : {&music.left, &music.right}) {
            const auto [seam, around] = joinStep(*channel, 0);
            EXPECT_GT(around, 0.0f);
            EXPECT_LE(seam, around);
        }
    }
}

TEST(AudioPackTest, EverySoundTheGameLoadsIsListed) {
    std::set<std::string> listed;
    for (const char* library : {"default", "songs"}) {
        const auto manifest =
            nlohmann::json::parse(readText(kBuild / "manifest" / (std::string(library) + ".json")));
        for (const auto& asset : manifest["assets"]) {
            listed.insert(std::string(library) + ":" + asset["id"].get<std::string>());
            EXPECT_TRUE(std::filesystem::exists(kBuild / asset["path"].get<std::string>())) << asset["path"];
        }
    }
    std::vector<std::string> wanted = {
        "default:nexus/sounds/beep.ogg",        "default:nexus/sounds/nexus.ogg",
        "default:nexus/sounds/type.ogg",        "default:assets/music/freakyMenu.ogg",
        "default:assets/music/breakfast.ogg",   "default:assets/music/gameOver.ogg",
        "default:assets/music/gameOverEnd.ogg", "default:assets/data/freeplaySonglist.txt",
    };
    for (const char* suffix : {"-pixel", "-rilo"}) {
        wanted.push_back(std::string("default:assets/sounds/tvr_loss_sfx") + suffix + ".ogg");
        wanted.push_back(std::string("default:assets/music/gameOver") + suffix + ".ogg");
        wanted.push_back(std::string("default:assets/music/gameOverEnd") + suffix + ".ogg");
    }
    for (const char* key : {"scrollMenu", "confirmMenu", "cancelMenu", "startscreenEnter",
                            "intro3",     "intro2",      "intro1",     "introGo",
                            "missnote1",  "missnote2",   "missnote3",  "tvr_loss_sfx",
                            "Cheer1",     "Cheer2",      "Cheer3",     "Cheer4",
                            "GF_1",       "GF_2",        "GF_3",       "GF_4",
                            "SNAP",       "Crowd",       "Awww"})
        wanted.push_back(std::string("default:assets/sounds/") + key + ".ogg");
    for (const SongCase& song : kSongs) {
        wanted.push_back(std::string("songs:assets/songs/") + song.folder + "/Inst.ogg");
        wanted.push_back(std::string("songs:assets/songs/") + song.folder + "/Voices.ogg");
        for (const char* suffix : suffixesOf(song))
            wanted.push_back(std::string("default:assets/data/") + song.folder + "/" + song.folder + suffix +
                             ".json");
    }
    for (const auto& id : wanted)
        EXPECT_TRUE(listed.count(id)) << id;

    // One song in the free-play list, with its character and week: the menu shows the built-in
    // songs' own pictures only then, and the hidden song stays off it.
    std::string list = readText(kBuild / "assets/data/freeplaySonglist.txt");
    while (!list.empty() && std::isspace(static_cast<unsigned char>(list.back())))
        list.pop_back();
    EXPECT_EQ(list, "Tutorial:gf:0");
}

// The lyric line of "Endless": one entry per beat of the song; the first entry is not empty,
// since the reader trims the whole text before splitting it into lines.
TEST(AudioPackTest, EndlessLyricsHaveAnEntryPerBeat) {
    const std::string text = readText(kBuild / "assets/data/endless/endlessLyrics.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front())));
    const auto beats = readChart(chartPath(kSongs[4], ""))["song"]["notes"].size() * 4;
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), beats);
    EXPECT_GT(beats, 361u);
}

// Regenerating the pack gives the same bytes: the stream serials are fixed, the noise is
// seeded, the encoding threads do not decide the order of anything, and each video encoder
// runs on one thread with the bit-exact flags. Only the generators of the compared folders run
// (the pictures take as long again and are compared nowhere here); every asset the manifests
// list in those folders must come out of them, so a new generator writing there is not missed.
TEST(AudioPackTest, RegeneratingGivesTheSameBytes) {
    const std::filesystem::path fresh =
        std::filesystem::temp_directory_path() / ("tuvolo-assetgen-rerun-" + std::to_string(getpid()));
    std::filesystem::remove_all(fresh);
    const std::string command = (kBuild / "tools/assetgen/assetgen").string() + " " + fresh.string() +
                                " art-videos audio-effects audio-songs data-dialogue data-intro-text"
                                " data-name-lists songs-script >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> folders = {"assets/songs", "assets/music", "assets/sounds",
                                              "nexus/sounds", "assets/data",  "assets/videos",
                                              "test-media"};
    std::size_t compared = 0;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fresh / folder)) {
            if (!entry.is_regular_file()) continue;
            const auto relative = std::filesystem::relative(entry.path(), fresh);
            EXPECT_EQ(readText(entry.path()), readText(kBuild / relative)) << relative;
            ++compared;
        }
    }
    EXPECT_GT(compared, 50u);
    std::size_t listed = 0;
    for (const auto& manifest : std::filesystem::directory_iterator(kBuild / "manifest")) {
        if (manifest.path().extension() != ".json") continue;
        const nlohmann::json listing = nlohmann::json::parse(readText(manifest.path()));
        for (const auto& asset : listing["assets"]) {
            const std::string path = asset["path"].get<std::string>();
            for (const std::string& folder : folders)
                if (path.rfind(folder + "/", 0) == 0) {
                    EXPECT_TRUE(std::filesystem::exists(fresh / path)) << path << " was not regenerated";
                    ++listed;
                }
        }
    }
    EXPECT_GT(listed, 50u);
    std::filesystem::remove_all(fresh);
}

} // namespace
