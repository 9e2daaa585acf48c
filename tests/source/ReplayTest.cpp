// Replay files: the written layout against a golden file, the values taken from the play and
// the settings, file names that stay in the replays folder, failed writes, and reading files
// that are missing, broken, oversized or outside the folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "platform/display/SharedObject.h"
#include "runtime/Json.h"
#include "source/Conductor.h"
#include "source/PlayState.h"
#include "source/Replay.h"
#include "tests/source/AssetTree.h"
#include "tests/source/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

// Checks what a Replay writes to disk and what it holds after reading a file back. Each test
// builds a ReplayPlay, which fixes the clock, song and settings that end up in the record, so
// names and contents can be compared exactly. SaveReplay hands the text to another thread, so a
// test has to wait for the writes before it looks at the folder or the traces. Loading goes the
// other way: the tests plant a file, call LoadReplay and expect either its contents or a default
// record, with no exception.
constexpr std::int64_t kMs = 1797195845123;

// A play in a fresh working directory with its replays folder, a pinned clock, and the play
// state's statics put back afterwards.
struct ReplayPlay {
    AssetTree tree;
    ScratchStore store;
    // Initialised before the constructor body replaces the clock, so it holds the one to put back.
    std::function<Replay::Moment()> previousClock = Replay::clock;

    ReplayPlay() {
        fs::create_directories("assets/replays");
        Replay::clock = [] { return Replay::Moment{kMs, "2026-12-13 21:04:05"}; };
        PlayState::SONG = rt::Dynamic::record();
        PlayState::SONG.set("song", "Bopeebo");
        PlayState::SONG.set("speed", 2.3);
        PlayState::isSM = false;
        PlayState::pathToSm = std::nullopt;
        PlayState::storyDifficulty = 2;
        Conductor::safeFrames = 10;
        NxG::save->data.set("downscroll", false);
    }
    // PlayState's values and the clock are static and outlive the working directory, so they would
    // otherwise carry over into the next test.
    ~ReplayPlay() {
        Replay::clock = previousClock;
        PlayState::SONG = nullptr;
        PlayState::isSM = false;
        PlayState::pathToSm = std::nullopt;
        PlayState::storyDifficulty = 1;
    }

    // Saves an empty play and gives the record as written.
    rt::Dynamic saveEmpty(const Ref<Replay>& rep) {
        rep->SaveReplay({}, {}, make<Analysis>());
        EXPECT_TRUE(display::SharedObject::waitForWrites()); // written by the save writer's thread
        // By now SaveReplay has replaced the "na" in rep->path with the real file name, so the
        // path leads to the file.
        return rt::Json::parse(testsupport::slurp("assets/replays/" + rep->path));
    }
};

// Builds one songNotes entry in its stored order: note time, sustain, lane, offset. Sustain and
// offset are dynamic so that a test can choose between Int, Float and NaN.
rt::Dynamic entry(rt::Dynamic strum, rt::Dynamic sustain, Int lane, rt::Dynamic offset) {
    return rt::Dynamic::array({strum, sustain, lane, offset});
}

// Directory order is unspecified, so callers compare or take the front only where a single file is
// expected.
std::vector<std::string> replayFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("assets/replays"))
        names.push_back(e.path().filename().string());
    return names;
}

// Matches only at the start of a line, since the text after the prefix is the system's reason and
// varies.
bool tracedPrefix(const std::vector<std::string>& traces, const std::string& prefix) {
    for (const auto& line : traces)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace

TEST(Replay, WritesTheGoldenFileThenHoldsWhatItReadBack) {
    ReplayPlay play;
    auto rep = make<Replay>("na");
    auto analysis = make<Analysis>();
    // One entry carries a note array and the next a null, so the golden file covers both forms.
    analysis->anaArray.push_back(
        make<Ana>(990.5, rt::Dynamic::array({Float(1000), Int(2), Float(0)}), true, "sick", 2));
    analysis->anaArray.push_back(make<Ana>(1800.125, nullptr, false, "miss", 1));
    // JSON has no NaN. The third note's offset is written as null, which is checked below on the
    // record read back.
    const Float nan = std::numeric_limits<Float>::quiet_NaN();
    rep->SaveReplay({entry(Float(1000), Float(0), 2, 12.5), entry(1250.5, Float(300), 0, -20.25),
                     entry(Float(1400), Int(-1), 0, nan), entry(Float(2000), Int(0), 3, Int(166))},
                    {"sick", "good", "sick", "miss"}, analysis);

    const std::string name = "replay-Bopeebo-time1797195845123.veskReplay";
    EXPECT_EQ(rep->path, name);
    ASSERT_TRUE(display::SharedObject::waitForWrites());
    // The text is compared byte for byte, so key order, indentation and number formatting are all
    // part of the format being held.
    EXPECT_EQ(testsupport::slurp("assets/replays/" + name),
              testsupport::slurp(std::string(TUVOLO_FIXTURES) + "/source/replay/basic.veskReplay"));
    EXPECT_EQ(rep->replay.get("timestamp"), rt::Dynamic("2026-12-13 21:04:05"));
    EXPECT_TRUE(rep->replay.get("songNotes").at(2).at(3).isNull()) << "the NaN offset came back as null";
    EXPECT_EQ(rep->replay.get("songJudgements").at(3), rt::Dynamic("miss"));
    // Unlike the values read back from the text, the analysis stays the very object that was
    // passed in.
    EXPECT_TRUE(rep->replay.get("ana").sameReference(rt::Dynamic(analysis)));
}

TEST(Replay, NoteSpeedTakesTheScrollSpeedOnlyAboveOne) {
    struct Case {
        rt::Dynamic scrollSpeed;
        Float noteSpeed;
    };
    // The limit itself is tried as Float and as Int, since the setting may be stored as either.
    // Unset, 1 and 0.5 all give the song's 2.3, while 1.1 is already used as it is.
    for (const Case& c : {Case{nullptr, 2.3}, Case{Float(1), 2.3}, Case{Int(1), 2.3}, Case{0.5, 2.3},
                          Case{1.1, 1.1}, Case{Int(3), 3}}) {
        ReplayPlay play;
        // The null case leaves the setting unset instead of storing a null.
        if (!c.scrollSpeed.isNull()) NxG::save->data.set("scrollSpeed", c.scrollSpeed);
        const rt::Dynamic written = play.saveEmpty(make<Replay>("na"));
        EXPECT_EQ(written.get("noteSpeed").toFloat(), c.noteSpeed) << c.scrollSpeed.toString();
    }
}

TEST(Replay, ChartPathAndEmptyListsOfAPlay) {
    ReplayPlay play;
    const rt::Dynamic normal = play.saveEmpty(make<Replay>("na"));
    EXPECT_EQ(normal.get("chartPath"), rt::Dynamic(""));
    EXPECT_EQ(normal.get("sm"), rt::Dynamic(false));
    const std::string text = testsupport::slurp("assets/replays/" + replayFiles().front());
    // The commas fix the layout too: songNotes is followed by another key, while the other two
    // lists each close their object.
    for (const char* empty : {"\"songNotes\": [],\n", "\"songJudgements\": []\n", "\"anaArray\": []\n"})
        EXPECT_NE(text.find(empty), std::string::npos) << empty;

    // The pinned clock gives the second save the same file name as the first, so the folder is
    // emptied to be sure that the record read next is the new one.
    fs::remove_all("assets/replays");
    fs::create_directories("assets/replays");
    PlayState::isSM = true;
    PlayState::pathToSm = "songs/stomp";
    const rt::Dynamic sm = play.saveEmpty(make<Replay>("na"));
    EXPECT_EQ(sm.get("chartPath"), rt::Dynamic("songs/stomp/converted.json"));
    EXPECT_EQ(sm.get("sm"), rt::Dynamic(true));
}

TEST(Replay, FileNamesStayInTheReplaysFolderAndTheSongNameStaysExact) {
    struct Case {
        std::string song;
        std::string part;
    };
    // 72 three-byte characters and more: a name past the file system's 255 bytes unless cut.
    std::string cjk;
    for (int i = 0; i < 90; ++i)
        cjk += "\u66f2";
    // The 54th character would end at byte 162, so 53 of them, 159 bytes, are kept.
    const std::string cut = cjk.substr(0, 53 * 3); // whole characters within 160 bytes
    // Separators and reserved characters each become an underscore, and so do dots, but only at
    // the start. In "..\..\c:d" the first two dots and the backslash give "___", the inner dots
    // stay, and the rest becomes "_c_d". In the last case the two-byte é would end at byte 161, so
    // it is dropped whole, along with the z after it.
    for (const Case& c :
         {Case{"My Song", "My Song"}, Case{"../x", "___x"}, Case{"a/b", "a_b"},
          Case{"..\\..\\c:d", "___.._c_d"}, Case{"tab\there", "tab_here"}, Case{".hidden", "_hidden"},
          Case{"Mid.dot", "Mid.dot"}, Case{"a*b?c\"d<e>f|g", "a_b_c_d_e_f_g"}, Case{cjk, cut},
          Case{std::string(300, 'x'), std::string(160, 'x')},
          Case{std::string(159, 'x') + "\u00e9z", std::string(159, 'x')}}) {
        ReplayPlay play;
        PlayState::SONG.set("song", c.song);
        auto rep = make<Replay>("na");
        const rt::Dynamic written = play.saveEmpty(rep);
        const std::string name = std::string("replay-") + c.part + "-time1797195845123.veskReplay";
        // The longest name here is 196 bytes: 160 of song name and 36 of fixed text and digits.
        EXPECT_LE(name.size(), 255u - 4) << "room for the temporary's suffix";
        EXPECT_EQ(rep->path, name) << c.song;
        EXPECT_EQ(replayFiles(), std::vector<std::string>{name}) << c.song;
        EXPECT_EQ(written.get("songName"), rt::Dynamic(c.song));
        // The replays folder must remain the only entry of assets; a "../" let through would have
        // put a file next to it.
        EXPECT_EQ(std::distance(fs::directory_iterator("assets"), fs::directory_iterator()), 1)
            << "nothing beside it";
    }
}

// The song's end hands the replay over and goes on; the writer's thread traces a write that fails,
// and writes nothing (a missing folder is not made).
TEST(Replay, AFailedWriteIsTracedAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void()> breakFolder;
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"folder missing", [] { fs::remove_all("assets/replays"); }, false},
        {"a file in its place",
         [] {
             fs::remove_all("assets/replays");
             std::ofstream("assets/replays") << "x";
         },
         false},
        {"read-only folder",
         [] { fs::permissions("assets/replays", fs::perms::owner_read | fs::perms::owner_exec); }, true},
    };
    for (const Case& c : cases) {
        if (c.needsNonRoot && geteuid() == 0) continue; // root writes anyway
        ReplayPlay play;
        // The folder is broken only after ReplayPlay has made it, and before the save is handed
        // over.
        c.breakFolder();
        auto rep = make<Replay>("na");
        EXPECT_NO_THROW(rep->SaveReplay({entry(Float(1), Float(0), 0, Float(3))}, {"sick"}, make<Analysis>()))
            << c.what;
        ASSERT_TRUE(display::SharedObject::waitForWrites());
        // The path is set even though the write fails, so the expected trace line can be built
        // from it.
        const std::string file = (fs::current_path() / "assets/replays" / rep->path).string();
        EXPECT_TRUE(tracedPrefix(play.store.take(), "cannot write " + file + ": ")) << c.what;
        EXPECT_FALSE(fs::is_regular_file(file)) << c.what;
        fs::permissions("assets", fs::perms::owner_all);
        // Deleting entries needs write permission on their folder, so it is given back before the
        // tree is cleaned up. In the first two cases no such folder is left.
        if (fs::is_directory("assets/replays")) fs::permissions("assets/replays", fs::perms::owner_all);
    }
}

TEST(Replay, AMissingFileGivesTheDefaultsWithTwoTraceLines) {
    ReplayPlay play;
    const Ref<Replay> rep = Replay::LoadReplay("replay-none.veskReplay");
    EXPECT_EQ(rep->path, "replay-none.veskReplay");
    EXPECT_EQ(rep->replay.get("songName"), rt::Dynamic("No Song Found"));
    EXPECT_EQ(rep->replay.get("replayGameVer"), rt::Dynamic("1.2"));
    EXPECT_EQ(rep->replay.get("songDiff"), rt::Dynamic(Int(1)));
    EXPECT_EQ(rep->replay.get("sf"), rt::Dynamic(Int(10)));
    // The default record takes its timestamp from the clock, which is pinned here.
    EXPECT_EQ(rep->replay.get("timestamp"), rt::Dynamic("2026-12-13 21:04:05"));
    EXPECT_TRUE(rep->replay.get("ana").as<Analysis>());
    const auto traces = play.store.take();
    // Each line of a message is a trace line of its own.
    ASSERT_EQ(traces.size(), 6u);
    EXPECT_EQ(traces[0],
              "loading " + fs::current_path().string() + "/assets/replays/replay-none.veskReplay replay...");
    EXPECT_EQ(traces[1], "failed!");
    EXPECT_EQ(std::vector<std::string>(traces.end() - 3, traces.end()),
              (std::vector<std::string>{"basic replay data:", "Song Name: No Song Found", "Song Diff: 1"}));
}

TEST(Replay, BrokenFilesNeverThrow) {
    const std::string golden =
        testsupport::slurp(std::string(TUVOLO_FIXTURES) + "/source/replay/basic.veskReplay");
    struct Case {
        const char* what;
        std::string text;
        rt::Dynamic songName; // what the record holds afterwards
    };
    // Text that is not a JSON record gives the whole default record; the truncated file keeps
    // nothing of its readable half. A record is taken as it stands, even with a number for
    // songName. The 100000 open brackets must be refused without exhausting the stack.
    const std::vector<Case> cases = {
        {"empty", "", "No Song Found"},
        {"a list", "[]", "No Song Found"},
        {"a number", "5", "No Song Found"},
        {"truncated", golden.substr(0, golden.size() / 2), "No Song Found"},
        {"not JSON", "\xff\xfe{", "No Song Found"},
        {"songName a number", "{\"songName\": 5}", Int(5)},
        {"deep nesting", std::string(100000, '['), "No Song Found"},
        {"the golden file", golden, "Bopeebo"},
    };
    for (const Case& c : cases) {
        ReplayPlay play;
        std::ofstream("assets/replays/r.veskReplay", std::ios::binary) << c.text;
        Ref<Replay> rep;
        EXPECT_NO_THROW(rep = Replay::LoadReplay("r.veskReplay")) << c.what;
        ASSERT_TRUE(rep && rep->replay.isRecord()) << c.what;
        EXPECT_EQ(rep->replay.get("songName"), c.songName) << c.what;
    }

    ReplayPlay play;
    std::ofstream("assets/replays/extra.veskReplay") << "{\"songName\": \"x\", \"mods\": [1, 2]}";
    const Ref<Replay> extra = Replay::LoadReplay("extra.veskReplay");
    EXPECT_EQ(extra->replay.get("mods").size(), 2u) << "an extra key is kept";
    // Defaults are not merged into a file that parses: songDiff stays null here, while a missing
    // file gives 1.
    EXPECT_TRUE(extra->replay.get("songDiff").isNull()) << "a key the file lacks reads as null";
}

TEST(Replay, OversizedFilesAndNamesOutsideTheFolderAreNotRead) {
    ReplayPlay play;
    // Sparse: the size is refused before a byte is read.
    std::ofstream("assets/replays/big.veskReplay") << "{\"songName\": \"big\"}";
    // Growing the file fills it with zeros, up to one byte over the limit.
    fs::resize_file("assets/replays/big.veskReplay", Replay::maxFileBytes + 1);
    std::ofstream("assets/outside.veskReplay") << "{\"songName\": \"outside\"}";
    // The link's own name lies inside the folder, so only resolving it shows that the target is
    // outside.
    fs::create_symlink(fs::absolute("assets/outside.veskReplay"), "assets/replays/link.veskReplay");

    // The last two names lead to folders, ".." to assets and the empty one to the replays folder
    // itself, so they must fail like an unreadable file.
    for (const char* name : {"big.veskReplay", "../outside.veskReplay", "link.veskReplay", "..", ""}) {
        const Ref<Replay> rep = Replay::LoadReplay(name);
        EXPECT_EQ(rep->replay.get("songName"), rt::Dynamic("No Song Found")) << name;
        const auto traces = play.store.take();
        ASSERT_GE(traces.size(), 3u);
        EXPECT_EQ(traces[1], "failed!") << name;
    }
}
