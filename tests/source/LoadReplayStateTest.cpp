// The replay menu over replay files in a temporary working directory: its items, labels and
// order, the selection and its details, the chart a start looks up, and every way a start
// stops, which must leave no replay behind for the next song.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/display/SaveWriter.h"
#include "source/OptionsMenu.h"
#include "source/TimingStruct.h"
#include "tests/source/ReplayMenuFixture.h"

namespace fs = std::filesystem;

namespace {

// Tests copy this file into a chart folder of their own under the name "Stomp.sm", the recorded
// song name plus ".sm"; the fixture itself is only read.
const std::string kStomp = std::string(TUVOLO_FIXTURES) + "/source/sm/stomp.sm";

// A relative path lands in the working directory, so inTree() has to come first. The stream is a
// temporary that closes at the end of its statement, so the file is complete on disk before a menu
// opens. Binary mode keeps the text byte for byte, which the deliberately truncated JSON relies on
// too.
void writeReplayFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The name is pasted in without escaping, so it must hold no quote or backslash. An empty note
// list is enough, since these charts are loaded but never played.
std::string chartText(const std::string& song) {
    return "{\"song\": {\"song\": \"" + song + "\", \"bpm\": 100, \"speed\": 1, \"notes\": []}}";
}

} // namespace

// Adds nothing to the fixture: it only gives the tests here a suite name of their own, while
// inTree, openMenu, accept and tree come through ReplayMenuFixture.
class LoadReplayStateTest : public ReplayMenuFixture {};

TEST_F(LoadReplayStateTest, AnEmptyFolderShowsNoReplaysAndAcceptDoesNothing) {
    enum Folder { Empty, None, OnlyAReplayBeingWritten };
    // Each state gets a fresh tree, built by inTree() and dropped at the end of the round, so no
    // folder or file carries over to the next.
    for (Folder folder : {Empty, None, OnlyAReplayBeingWritten}) {
        SCOPED_TRACE(folder == Empty  ? "empty folder"
                     : folder == None ? "no folder"
                                      : "a replay being written");
        inTree();
        // fs::remove takes away a directory only when it is empty and throws otherwise, so this
        // relies on a new tree having no replays in it.
        if (folder == None) fs::remove("assets/replays");
        // The unfinished file sits in the writer's temporary folder below assets/replays. Neither
        // that folder nor the file in it may turn up as an entry.
        if (folder == OnlyAReplayBeingWritten)
            writeReplayFile(fs::path("assets/replays") / display::SaveWriter::TEMPORARY_FOLDER /
                                "replay-x-time1.veskReplay.1.tmp",
                            "{\"songName\": \"x\"}");
        Ref<LoadReplayState> menu = openMenu();
        ASSERT_TRUE(menu);
        // The placeholder is a label with no file behind it: one label, but no entry in
        // actualNames, so accept has nothing to start.
        EXPECT_EQ(labels(*menu), std::vector<std::string>{"No Replays..."});
        EXPECT_TRUE(menu->actualNames.empty());
        // The searches below include the line breaks on both sides, so each must match a whole
        // line of the details and not a part of a longer one.
        const std::string details = menu->poggerDetails->text;
        EXPECT_NE(details.find("\nSong: No Song Found\n"), std::string::npos) << details;
        EXPECT_NE(details.find("\nReplay Version: 1.2 (Latest)\n"), std::string::npos) << details;
        EXPECT_EQ(accept(), "");
        // A switch of state may still be pending after accept; running a frame gives it the chance
        // to happen before the state is compared.
        frame();
        EXPECT_EQ(NxG::get_state(), menu);
        EXPECT_FALSE(PlayState::loadRep);
        EXPECT_FALSE(PlayState::rep);
        tree.reset();
    }
}

// The label is the file name up to its first "time", a space and the difficulty:
// "replay-Zeno-time100.veskReplay" with 2 becomes "replay-Zeno- HARD". The first match counts even
// inside the song's name, so "replay-Overtime-time3" is cut to "replay-Over". Difficulty 3 has no
// word, which leaves the trailing space. A name without "time" stays whole, and an unreadable file
// is shown as NORMAL.
TEST_F(LoadReplayStateTest, LabelsAreCutAtTheFirstTimeAndSortedByCharacterCode) {
    inTree();
    struct Case {
        const char* file;
        Int diff; // -1: an unreadable file
        const char* label;
    };
    const Case cases[] = {
        {"replay-Zeno-time100.veskReplay", 2, "replay-Zeno- HARD"},
        {"replay-bobbin-time7.veskReplay", 0, "replay-bobbin- EASY"},
        {"replay-Overtime-time3.veskReplay", 1, "replay-Over NORMAL"},
        {"replay-Odd-time5.veskReplay", 3, "replay-Odd- "},
        {"broken.veskReplay", -1, "broken.veskReplay NORMAL"},
    };
    // The broken file ends in the middle of an object, so it cannot be parsed, yet it must keep
    // its place in the list.
    for (const Case& c : cases) {
        if (c.diff < 0)
            writeReplayFile(fs::path("assets/replays") / c.file, "{\"songDiff\": ");
        else
            writeReplay(c.file, keys({{"songDiff", c.diff}}));
    }
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    // Capitals sort before lower case, and "broken" before "replay".
    EXPECT_EQ(menu->actualNames,
              (std::vector<std::string>{"broken.veskReplay", "replay-Odd-time5.veskReplay",
                                        "replay-Overtime-time3.veskReplay", "replay-Zeno-time100.veskReplay",
                                        "replay-bobbin-time7.veskReplay"}));
    // The labels are put in the order of actualNames, which was checked just above. This ties each
    // label to the file at the same index; a name missing from the table would add nothing and
    // make the lengths differ.
    std::vector<std::string> expected;
    for (const std::string& name : menu->actualNames)
        for (const Case& c : cases)
            if (name == c.file) expected.push_back(c.label);
    EXPECT_EQ(labels(*menu), expected);
}

TEST_F(LoadReplayStateTest, OpeningSelectsTheFirstAndTheSelectionWraps) {
    inTree();
    // file + 7 skips the seven characters of "replay-", so the first song is called
    // "A-time1.veskReplay". The substr(7) further down repeats that offset to find the song from
    // the file name.
    for (const char* file :
         {"replay-A-time1.veskReplay", "replay-B-time2.veskReplay", "replay-C-time3.veskReplay"})
        writeReplay(file, keys({{"songName", file + 7}}));
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    // Opening goes through one selection only; a second one would play the sound twice.
    EXPECT_EQ(soundsAtMenuVolume(), 1) << "\"scrollMenu\" plays once";
    EXPECT_EQ(tracedCount("replay-A-time1.veskReplay replay..."), 1)
        << "read once for its label and its details";
    EXPECT_EQ(tracedCount("replay-C-time3.veskReplay replay..."), 1);

    struct Step {
        int key;
        Int selected;
    };
    // Up from 0 wraps to 2 and Down from 2 wraps to 0; the remaining steps walk down the list and
    // wrap once more.
    for (Step step : {Step{kUp, 2}, Step{kDown, 0}, Step{kDown, 1}, Step{kDown, 2}, Step{kDown, 0}}) {
        press(step.key);
        frames(2);
        ASSERT_EQ(menu->curSelected, step.selected) << "after key " << step.key;
        const std::string song = menu->actualNames[size_t(step.selected)].substr(7);
        EXPECT_NE(menu->poggerDetails->text.find("\nSong: " + song), std::string::npos);
        for (size_t i = 0; i < 3; ++i) {
            const Ref<Alphabet> item = menu->grpControls->members->at(i);
            // targetY is the distance from the selected item: with 2 selected the three items are
            // at -2, -1 and 0. The index is cast to Int before the subtraction, since an unsigned
            // one would wrap instead of going below zero.
            EXPECT_EQ(item->targetY, Float(Int(i) - step.selected));
            EXPECT_EQ(item->alpha, Int(i) == step.selected ? 1 : 0.6);
        }
    }
    press(kEscape);
    frames(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<OptionsMenu>(NxG::get_state())) << "back leads to the options";
}

TEST_F(LoadReplayStateTest, AnOutdatedReplayCannotStart) {
    inTree();
    // The chart for this song is written and listed below, so the version is the only thing left
    // that can stop the start.
    writeReplay("replay-Fresh-time1.veskReplay", keys({{"replayGameVer", "1.1"}, {"songName", "Fresh"}}));
    writeReplayFile("assets/data/fresh/fresh.json", chartText("Fresh"));
    tree->list("default", "assets/data/fresh/fresh.json", display::AssetType::TEXT);
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_NE(menu->poggerDetails->text.find("Replay Version: 1.1 (OUTDATED not useable!)"),
              std::string::npos);
    // An empty result means that no box appeared: the refusal is told by the details text alone.
    EXPECT_EQ(accept(), "");
    EXPECT_FALSE(requested());
    EXPECT_EQ(NxG::get_state(), menu);
    EXPECT_FALSE(PlayState::loadRep);
    EXPECT_FALSE(PlayState::rep);
}

// The chart key, the folder and the week of a start, up to the switch to the play screen.
TEST_F(LoadReplayStateTest, AStartLooksUpTheChartAndTheWeek) {
    // The chart key is the song in lower case without its hyphen, plus a suffix for the
    // difficulty: "-easy" for 0, none for 1, "-hard" for 2. "Dad-Duel" with 2 is therefore looked
    // up as dadduel/dadduel-hard, while SONG keeps the name written inside the chart.
    struct Case {
        const char* song;
        Int diff;
        const char* chartFile;
        const char* traced;
        Int week;
    };
    for (const Case& c :
         {Case{"Dad-Duel", 2, "assets/data/dadduel/dadduel-hard.json", "loading dadduel/dadduel-hard", 0},
          Case{"Fresh", 0, "assets/data/fresh/fresh-easy.json", "loading fresh/fresh-easy", 1},
          Case{"Thorns", 1, "assets/data/thorns/thorns.json", "loading thorns/thorns", 6}}) {
        SCOPED_TRACE(c.song);
        inTree();
        writeReplayFile(c.chartFile, chartText(c.song));
        tree->list("default", c.chartFile, display::AssetType::TEXT);
        const std::string file = std::string("replay-") + c.song + "-time1.veskReplay";
        writeReplay(file, keys({{"songName", c.song}, {"songDiff", c.diff}}));
        // Both flags start out true, so finding them false afterwards proves that the start
        // cleared them.
        PlayState::isStoryMode = true;
        PlayState::isSM = true;
        Ref<LoadReplayState> menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(accept(), "");
        EXPECT_TRUE(traced(c.traced));
        EXPECT_TRUE(requested());
        EXPECT_TRUE(PlayState::loadRep);
        ASSERT_TRUE(PlayState::rep);
        EXPECT_EQ(PlayState::rep->path, file);
        EXPECT_EQ(PlayState::SONG.get("song").toString(), c.song);
        EXPECT_FALSE(PlayState::isStoryMode);
        EXPECT_FALSE(PlayState::isSM);
        EXPECT_EQ(PlayState::storyDifficulty, c.diff);
        EXPECT_EQ(PlayState::storyWeek, c.week);
        // The play screen is not entered: the pack it needs is not in this tree.
        cancelSwitch();
        // The replay state is static and outlives the tree, so it has to be cleared by hand before
        // the next song.
        LoadReplayState::clearReplayState();
        tree.reset();
    }
}

TEST_F(LoadReplayStateTest, AStepChartStartTakesTheFolderTheChartAndTheTempo) {
    inTree();
    // The converted chart and the step chart share one folder. The replay records only the path of
    // converted.json; the step chart is found beside it by the song's name.
    const fs::path folder = fs::current_path() / "charts" / "stomp";
    fs::create_directories(folder);
    fs::copy_file(kStomp, folder / "Stomp.sm");
    writeReplayFile(folder / "converted.json", chartText("Stomp"));
    writeReplay(
        "replay-Stomp-time1.veskReplay",
        keys({{"songName", "Stomp"}, {"sm", true}, {"chartPath", (folder / "converted.json").string()}}));
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(accept(), "");
    EXPECT_TRUE(requested());
    EXPECT_TRUE(PlayState::isSM);
    // The folder is kept with its links resolved and a closing slash, so the expected value goes
    // through canonical too; the temporary directory may itself be reached through a link.
    EXPECT_EQ(PlayState::pathToSm, fs::canonical(folder).string() + "/");
    ASSERT_TRUE(PlayState::sm);
    EXPECT_EQ(PlayState::sm->header->TITLE, "Stomp");
    EXPECT_EQ(PlayState::SONG.get("song").toString(), "Stomp");
    // This is an ASSERT because the lines below index both segments: 120 from the start, 150 from
    // beat 32.
    ASSERT_EQ(TimingStruct::AllTimings.size(), 2u) << "the header's tempo segments";
    EXPECT_EQ(TimingStruct::AllTimings[0]->bpm, 120);
    EXPECT_EQ(TimingStruct::AllTimings[1]->bpm, 150);
    EXPECT_EQ(TimingStruct::AllTimings[1]->startBeat, 32);
    cancelSwitch();
}

// A stop anywhere in the start leaves rep, loadRep, isSM, pathToSm and sm cleared, with the
// box that says why; the player stays in the menu.
TEST_F(LoadReplayStateTest, EveryStopLeavesNoReplayState) {
    inTree();
    const fs::path root = fs::current_path();
    const fs::path good = root / "charts" / "good";
    fs::create_directories(good);
    fs::copy_file(kStomp, good / "Stomp.sm");
    writeReplayFile(good / "converted.json", chartText("Stomp"));
    // The files outside charts are good ones. A start that followed a path or a link to them would
    // succeed, so a refusal can only come from where they are.
    writeReplayFile(root / "outside" / "converted.json", chartText("Stomp"));
    fs::copy_file(kStomp, root / "outside" / "Stomp.sm");
    // A folder whose converted chart is a link out of it.
    fs::create_directories(root / "charts" / "linked");
    fs::copy_file(kStomp, root / "charts" / "linked" / "Stomp.sm");
    fs::create_symlink(root / "outside" / "converted.json", root / "charts" / "linked" / "converted.json");
    // One whose step chart is a link out of it.
    writeReplayFile(root / "charts" / "smlink" / "converted.json", chartText("Stomp"));
    fs::create_symlink(root / "outside" / "Stomp.sm", root / "charts" / "smlink" / "Stomp.sm");
    // One without its converted chart, one without its step chart, one with a broken chart.
    fs::create_directories(root / "charts" / "nochart");
    fs::copy_file(kStomp, root / "charts" / "nochart" / "Stomp.sm");
    writeReplayFile(root / "charts" / "nosm" / "converted.json", chartText("Stomp"));
    writeReplayFile(root / "charts" / "broken" / "converted.json", "{\"song\": [");
    fs::copy_file(kStomp, root / "charts" / "broken" / "Stomp.sm");

    const std::string missingBox = "SM Replays: The SM file in this replay does not exist!";
    const std::string jsonBox = "Replays: Failed to load the song! Does the JSON exist?";
    struct Case {
        const char* what;
        Changes record;
        std::string box; // empty: none
    };
    // The path is recorded as given, without being normalised, so ".." reaches the menu:
    // charts/good/../../outside is the outside folder next to charts.
    auto sm = [](const std::string& song, const fs::path& chartPath) {
        return keys({{"songName", song}, {"sm", true}, {"chartPath", chartPath.string()}});
    };
    // A folder, path or song name that is not accepted gives missingBox; a converted chart that is
    // absent or unreadable in an accepted folder gives jsonBox. "notconverted.json" is there
    // because it ends in "converted.json", so comparing only the end of the path would let it
    // through. The message for an absent step chart has two slashes before the file name, and the
    // comparison is exact.
    const Case cases[] = {
        {"an outdated replay", keys({{"replayGameVer", "1.0"}}), ""},
        {"a chart that is not there", keys({{"songName", "Nowhere"}}), jsonBox},
        {"a missing folder", sm("Stomp", root / "charts" / "gone" / "converted.json"), missingBox},
        {"a path through ..", sm("Stomp", good / ".." / ".." / "outside" / "converted.json"), missingBox},
        {"a path naming another file", sm("Stomp", good / "Stomp.sm"), missingBox},
        {"a path naming a longer name", sm("Stomp", good / "notconverted.json"), missingBox},
        {"a song name with a separator", sm("../outside/Stomp", good / "converted.json"), missingBox},
        {"a song name with ..", sm("..", good / "converted.json"), missingBox},
        {"a chart linked out of its folder", sm("Stomp", root / "charts" / "linked" / "converted.json"),
         missingBox},
        {"a step chart linked out of its folder", sm("Stomp", root / "charts" / "smlink" / "converted.json"),
         missingBox},
        {"no converted chart", sm("Stomp", root / "charts" / "nochart" / "converted.json"), jsonBox},
        {"no step chart", sm("Stomp", root / "charts" / "nosm" / "converted.json"),
         "SM Replays: Make sure that the SM file is called " +
             fs::canonical(root / "charts" / "nosm").string() + "//Stomp.sm!\nAs I couldn't read it."},
        {"a broken converted chart", sm("Stomp", root / "charts" / "broken" / "converted.json"), jsonBox},
    };
    // Adding 10 keeps every number at two digits, so the thirteen files, case10 to case22, sort in
    // the order of the table.
    for (size_t i = 0; i < std::size(cases); ++i)
        writeReplay("replay-case" + std::to_string(i + 10) + "-time1.veskReplay", cases[i].record);
    // Whatever the parser prints about a chart with nothing but a title is kept out of the test's
    // output. The capture is ended at once because gtest allows only one at a time.
    testing::internal::CaptureStderr();
    const auto earlier = make<SMFile>(std::vector<std::string>{"#TITLE:Earlier;"});
    testing::internal::GetCapturedStderr();
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        select(*menu, "replay-case" + std::to_string(i + 10) + "-time1.veskReplay");
        // Every round sets all five values again, since the round before should have cleared them;
        // without this a stop that cleared nothing would pass unnoticed. The test holds its own
        // reference to the step chart, so clearing PlayState::sm does not destroy it between
        // rounds.
        PlayState::rep = make<Replay>("an earlier one");
        PlayState::loadRep = true;
        PlayState::isSM = true;
        PlayState::pathToSm = "/earlier/";
        PlayState::sm = earlier;
        const std::string boxes = accept();
        // accept() returns the text of a box followed by a line break, and an empty string when
        // there was none.
        EXPECT_EQ(boxes, cases[i].box.empty() ? "" : cases[i].box + "\n");
        EXPECT_FALSE(PlayState::rep);
        EXPECT_FALSE(PlayState::loadRep);
        EXPECT_FALSE(PlayState::isSM);
        // Cleared means no value at all; an empty string would not pass.
        EXPECT_EQ(PlayState::pathToSm, std::nullopt);
        EXPECT_FALSE(PlayState::sm);
        EXPECT_FALSE(requested());
        EXPECT_EQ(NxG::get_state(), menu);
    }
    // The same menu still starts a good one.
    writeReplay("replay-good-time1.veskReplay", sm("Stomp", good / "converted.json"));
    // Opened again so that the replay just written is in its list.
    menu = openMenu();
    select(*menu, "replay-good-time1.veskReplay");
    EXPECT_EQ(accept(), "");
    EXPECT_TRUE(PlayState::loadRep);
    EXPECT_TRUE(requested());
    cancelSwitch();
}

// A replay is read whole to show four of its fields: each file once per visit of the menu,
// never again for a move of the highlight.
TEST_F(LoadReplayStateTest, EachReplayIsReadOncePerVisit) {
    inTree();
    // Long note lists make these files large compared with the few fields the menu shows.
    rt::Dynamic notes = rt::Dynamic::array();
    for (int i = 0; i < 3000; ++i)
        notes.push(rt::Dynamic::array({Float(i) * 115.384615384615, Float(0), Int(i % 4), Float(-3.25)}));
    std::uintmax_t bytes = 0;
    for (const char* file : {"replay-A-time1.veskReplay", "replay-B-time2.veskReplay"}) {
        writeReplay(file, keys({{"songNotes", notes}}));
        bytes += fs::file_size(fs::path("assets/replays") / file);
    }
    // The counter is static and keeps running across tests, so only its growth from here is
    // compared. Equality with the two file sizes catches a file that is read twice as well as one
    // that is skipped.
    const std::uintmax_t before = Replay::bytesParsed;
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(Replay::bytesParsed - before, bytes);
    // With two items and a wrapping selection each press, up or down, moves to the other one, so
    // ten presses show each replay's details five more times.
    for (int i = 0; i < 10; ++i) {
        press(i % 3 == 0 ? kUp : kDown);
        frames(2);
    }
    EXPECT_EQ(Replay::bytesParsed - before, bytes) << "a highlight move reads nothing";
}

// A replay of a chart that cannot be played is refused in the menu with the chart's reason.
TEST_F(LoadReplayStateTest, AReplayOfAnUnplayableChartIsRefusedInTheMenu) {
    inTree();
    // The chart has a single row, so the refusal for more than 30000 notes does not come from
    // counting rows: the huge third number is what takes it over the limit.
    writeReplayFile(
        "assets/data/hostile/hostile.json",
        R"({"song": {"song": "Hostile", "bpm": 100, "notes": [{"sectionNotes": [[1000, 4, 2e8]]}]}})");
    tree->list("default", "assets/data/hostile/hostile.json", display::AssetType::TEXT);
    writeReplay("replay-Hostile-time1.veskReplay", keys({{"songName", "Hostile"}}));
    Ref<LoadReplayState> menu = openMenu();
    ASSERT_TRUE(menu);
    const std::string alert = accept();
    // Only part of the alert is searched for, so text before or after the reason does not matter
    // here.
    EXPECT_NE(alert.find("Chart loading (Hostile): The chart cannot be played.\nChart refused: it has more "
                         "than 30000 notes"),
              std::string::npos)
        << alert;
    EXPECT_FALSE(requested());
    EXPECT_FALSE(PlayState::loadRep);
    EXPECT_FALSE(PlayState::rep);
    // The frame would carry out a switch that was still pending, so the comparison after it shows
    // that the player really stays in the menu.
    frame();
    EXPECT_EQ(NxG::get_state(), menu);
}
