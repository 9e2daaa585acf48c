// The pause screen over the running play screen: its menu and selection, the offset editor
// renaming the song's offset file (in a temporary song folder, beside a step chart, and for a
// title that names no folder of its own), the three ways out with a replay and a script in
// play, and the music's fade-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "nexus/math/NxRandom.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/SharedObject.h"
#include "platform/display/Stage.h"
#include "source/FreeplayState.h"
#include "source/ModchartState.h"
#include "source/PauseSubState.h"
#include "source/Replay.h"
#include "source/StoryMenuState.h"
#include "tests/source/PlayInputFixture.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// Adds song folders, the pause key and menu choices to the play fixture, so that a test can open
// the pause screen and leave it the way a player would.
class PauseScreen : public PlayInputFixture {
protected:
    static constexpr int kEscape = 27, kEnter = 13;
    // Folders created through songFolder, which TearDown deletes with their contents.
    std::vector<fs::path> folders;

    void TearDown() override {
        // The base teardown runs first, so the song folders are still in place while it does.
        PlayInputFixture::TearDown();
        for (const fs::path& folder : folders)
            fs::remove_all(folder);
    }

    // A song folder under assets/data made for the test and removed after it.
    fs::path songFolder(const std::string& key) {
        const fs::path path = "assets/data/" + key;
        // The key must name a folder that the pack lacks, because TearDown deletes whatever is at
        // this path.
        EXPECT_FALSE(fs::exists(path)) << "the pack has no such folder";
        fs::create_directories(path);
        folders.push_back(path);
        return path;
    }
    // What the folder holds once the save writer's thread has done the moves posted to it.
    static std::set<std::string> names(const fs::path& folder) {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        // A set gives a fixed order, whatever order the directory is listed in, and an exact
        // comparison also shows that the old file name is gone.
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }

    // The song started, then the pause key; the screen opens in the next step.
    Ref<PauseSubState> pause(const Ref<PlayState>& state) {
        // The pause step's rare draw of the other pause screen stays above 0.1 with this seed.
        NxG::random->set_internalSeed(424242);
        press(kEscape);
        // Two frames: the first handles the key, the second opens the screen.
        frames(2);
        // The result is null when no substate opened or when it is of another class, so callers
        // assert it before use.
        return std::dynamic_pointer_cast<PauseSubState>(state->subState);
    }
    static std::vector<std::string> labels(const PauseSubState& screen) {
        std::vector<std::string> out;
        for (const Ref<Alphabet>& item : *screen.grpMenuShit->members)
            if (item) out.push_back(item->text);
        return out;
    }
    // Moves to the entry and accepts it.
    void choose(PauseSubState& screen, const std::string& entry) {
        // The selection wraps, so pressing down reaches a listed entry from any position. The
        // entry must be in the menu, or this loop does not end.
        while (screen.menuItems[size_t(screen.curSelected)] != entry) {
            press(kDown);
            frame();
        }
        press(kEnter);
        frames(2);
    }
};

TEST_F(PauseScreen, OpensWithItsMenuOnTheTopCameraAndWrapsTheSelection) {
    Ref<PlayState> state = startPlay(chart());
    runFor(500); // the countdown's sounds end
    Ref<PauseSubState> screen = pause(state);
    ASSERT_TRUE(screen);
    EXPECT_EQ(playingSounds(Paths::sound("scrollMenu")), 1) << "the first highlight's sound, once";
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"Resume", "Restart Song", "Exit to menu"}));
    EXPECT_EQ(screen->curSelected, 0);
    // The selected row is fully opaque and the others are drawn at 0.6.
    EXPECT_EQ(screen->grpMenuShit->members->at(0)->alpha, 1);
    EXPECT_EQ(screen->grpMenuShit->members->at(2)->alpha, 0.6);
    // The screen has its own camera list with camHUD as its single camera.
    ASSERT_TRUE(screen->_cameras && screen->_cameras->size() == 1);
    EXPECT_EQ(screen->_cameras->at(0), state->camHUD);
    EXPECT_EQ(screen->perSongOffset->text,
              "Additive Offset (Left, Right): 0 - Description - Adds value to global offset, per song.");
    EXPECT_FALSE(NxG::sound->music->get_playing()) << "the song holds";

    struct Case {
        Int from;
        int key;
        Int to;
    };
    // Covers the wrap at both ends, 0 up to 2 and 2 down to 0, and an ordinary move in each
    // direction.
    for (const Case& c : {Case{0, kUp, 2}, Case{2, kDown, 0}, Case{1, kUp, 0}, Case{0, kDown, 1}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // changeSelection takes a distance, not an index. With the selection at 2 and a start of
        // 1, the call passes -1.
        screen->changeSelection(c.from - screen->curSelected);
        press(c.key);
        frame();
        EXPECT_EQ(screen->curSelected, c.to);
        // targetY is relative to the selection, so the selected row has 0.
        EXPECT_EQ(screen->grpMenuShit->members->at(size_t(c.to))->targetY, 0);
        EXPECT_EQ(screen->grpMenuShit->members->at(size_t(c.to))->alpha, 1);
    }

    // Up and down come before left and right: a frame with both only moves the selection.
    screen->changeSelection(-screen->curSelected);
    frame(); // the last key's release
    press(kLeft);
    press(kDown);
    frame();
    // The down key moved the selection while the left key was ignored: the offset is still 0 and
    // the menu keeps its three entries.
    EXPECT_EQ(screen->curSelected, 1);
    EXPECT_EQ(PlayState::songOffset, 0);
    EXPECT_FALSE(screen->offsetChanged);
    EXPECT_EQ(labels(*screen).size(), 3u);

    // "Resume" closes it and the song goes on.
    screen->changeSelection(-screen->curSelected);
    press(kEnter);
    frames(2);
    EXPECT_FALSE(state->subState);
    EXPECT_FALSE(state->paused);
    EXPECT_TRUE(NxG::sound->music->get_playing());
    EXPECT_FALSE(screen->pauseMusic->exists) << "its music goes with it";
}

TEST_F(PauseScreen, OffsetStepsRenameTheSongsOffsetFile) {
    const fs::path folder = songFolder("offset-steps");
    // The file is empty because the offset is carried by its name. The temporary stream closes it
    // at the end of the statement, before the song starts.
    std::ofstream(folder / "0.offset").flush();
    rt::Dynamic c = chart();
    // This title becomes "offset-steps" as a folder name, which ties the song to the folder made
    // above.
    c.set("song", "Offset Steps");
    Ref<PlayState> state = startPlay(c);
    ASSERT_EQ(PlayState::songOffset, 0);
    Ref<PauseSubState> screen = pause(state);
    ASSERT_TRUE(screen);

    // One press is a step of 1, from 0 to -1, and the file is renamed to match instead of a second
    // one being written.
    press(kLeft);
    frame();
    EXPECT_EQ(PlayState::songOffset, -1);
    EXPECT_EQ(names(folder), std::set<std::string>{"-1.offset"});
    EXPECT_EQ(screen->perSongOffset->text,
              "Additive Offset (Left, Right): -1 - Description - Adds value to global offset, per song.");
    // The first change drops "Resume" and rebuilds the menu, so both the rows and menuItems must
    // have two entries, with the selection back at 0.
    EXPECT_EQ(labels(*screen), (std::vector<std::string>{"Restart Song", "Exit to menu"}));
    EXPECT_EQ(screen->menuItems, (std::vector<std::string>{"Restart Song", "Exit to menu"}));
    EXPECT_EQ(screen->curSelected, 0);
    EXPECT_TRUE(screen->offsetChanged);
    ASSERT_TRUE(screen->_cameras && screen->_cameras->size() == 1);
    EXPECT_EQ(screen->_cameras->at(0), state->camHUD);

    // Keeps the row objects themselves. Comparing references later shows that further steps left
    // these rows in place, where equal labels alone would not.
    const std::vector<Ref<Alphabet>> items(screen->grpMenuShit->members->begin(),
                                           screen->grpMenuShit->members->end());
    // Two steps right from -1 pass through 0 to 1, with exactly one offset file after each.
    for (const char* expected : {"0.offset", "1.offset"}) {
        press(kRight);
        frame();
        EXPECT_EQ(names(folder), std::set<std::string>{expected});
    }
    EXPECT_EQ(PlayState::songOffset, 1);
    EXPECT_EQ(std::vector<Ref<Alphabet>>(screen->grpMenuShit->members->begin(),
                                         screen->grpMenuShit->members->end()),
              items)
        << "the menu is rebuilt once";

    // The restarted song reads the offset from the file's name.
    choose(*screen, "Restart Song");
    // One more frame for the switch to the restarted play screen.
    frame();
    Ref<PlayState> restarted = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(restarted);
    // A different object proves that a new play screen was made, so the offset of 1 was not simply
    // left in the old one's place on screen.
    EXPECT_NE(restarted, state);
    EXPECT_EQ(PlayState::songOffset, 1);
    EXPECT_EQ(names(folder), std::set<std::string>{"1.offset"});
}

// The offset changes in every case; the file only where the song has a folder of its own.
TEST_F(PauseScreen, TheOffsetFolderIsTheSongsOwnOrTheStepCharts) {
    testsupport::TempDir smFolder;
    // The .sm file is what makes this a step chart's folder. The second folder has an offset file
    // but no chart, so its file must stay as it is.
    std::ofstream(smFolder.path() / "song.sm").flush();
    std::ofstream(smFolder.path() / "0.offset").flush();
    testsupport::TempDir plainFolder;
    std::ofstream(plainFolder.path() / "0.offset").flush();

    struct Case {
        const char* name;
        const char* title;
        bool stepChart;
        fs::path smPath;
        std::set<std::string> after; // in the step chart folder, or in plainFolder
    };
    // In the first row 0.offset becomes -1.offset beside the chart. In the other two the change is
    // refused on disk, and 0.offset remains.
    const Case cases[] = {
        {"step chart", "Tutorial", true, smFolder.path(), {"-1.offset", "song.sm"}},
        {"folder without a step chart", "Tutorial", true, plainFolder.path(), {"0.offset"}},
        {"a title leading out", "../../pause-escape", false, {}, {"0.offset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Dynamic song = chart();
        song.set("song", c.title);
        Ref<PlayState> state = startPlay(song);
        Ref<PauseSubState> screen = pause(state);
        ASSERT_TRUE(screen);
        // Set after the pause screen has opened, so the song itself starts as an ordinary chart
        // and just the offset step sees the step chart's path.
        PlayState::isSM = c.stepChart;
        PlayState::pathToSm = c.stepChart ? std::optional<std::string>(c.smPath.string()) : std::nullopt;
        // The offset is static and the previous row left it at -1. Starting from 0 makes one left
        // press give -1 in every row.
        PlayState::songOffset = 0;
        // Emptied so that a refusal traced in an earlier row cannot satisfy the check below.
        traces.clear();
        press(kLeft);
        frame();
        EXPECT_EQ(PlayState::songOffset, -1);
        EXPECT_EQ(screen->perSongOffset->text,
                  "Additive Offset (Left, Right): -1 - Description - Adds value to global offset, per song.");
        EXPECT_EQ(names(c.stepChart ? c.smPath : plainFolder.path()), c.after);
        // From assets/data, the title "../../pause-escape" would lead to "pause-escape" in the
        // working directory. Neither that folder nor one a level higher may appear.
        EXPECT_FALSE(fs::exists("../pause-escape"));
        EXPECT_FALSE(fs::exists("pause-escape"));
        // An expected 0.offset means the rename was refused, and that refusal has to leave a
        // trace.
        if (c.after.count("0.offset")) {
            EXPECT_TRUE(traced("The offset file was left as it was")) << "a refused folder is traced";
        }
        // Put back before the next row starts its song, because both values are static.
        PlayState::isSM = false;
        PlayState::pathToSm = std::nullopt;
    }
}

TEST_F(PauseScreen, ExitToMenuEndsAReplayAndTheScriptButKeepsTheSettings) {
    // The title "Pause Exit" leads to this folder, and a script with an empty start function is
    // enough for the song to run with a modchart.
    std::ofstream(songFolder("pause-exit") / "modchart.lua") << "function start(song) end\n";
    rt::Dynamic song = chart();
    song.set("song", "Pause Exit");
    // Story mode decides which menu the exit leads to, so the whole run is done once for each.
    for (bool story : {false, true}) {
        SCOPED_TRACE(story ? "story" : "free play");
        // The player's own settings, unlike what the replay recorded.
        NxG::save->data.set("downscroll", true);
        NxG::save->data.set("scrollSpeed", Float(2.5));
        NxG::save->data.set("botplay", false);
        PlayState::rep = make<Replay>("na");
        PlayState::rep->replay.set("isDownscroll", false);
        PlayState::loadRep = true;
        PlayState::isStoryMode = story;
        Ref<PlayState> state = startPlay(song);
        ASSERT_TRUE(PlayState::luaModchart);
        ASSERT_TRUE(ModchartState::lua);
        // The replay turns on automatic play and its own scroll direction in PlayStateChangeables,
        // while the save still holds the opposite values.
        EXPECT_TRUE(PlayStateChangeables::botPlay);
        EXPECT_FALSE(PlayStateChangeables::useDownscroll) << "the replay's";
        Ref<PauseSubState> screen = pause(state);
        ASSERT_TRUE(screen);
        // Any value but 0 will do: it makes the return to 0 on exit visible.
        PlayState::startTime = 1200;
        choose(*screen, "Exit to menu");

        const Ref<NxState> menu = NxG::get_state();
        EXPECT_TRUE(story ? bool(std::dynamic_pointer_cast<StoryMenuState>(menu))
                          : bool(std::dynamic_pointer_cast<FreeplayState>(menu)));
        EXPECT_FALSE(PlayState::loadRep);
        EXPECT_FALSE(PlayState::luaModchart);
        EXPECT_FALSE(ModchartState::lua) << "the script is closed";
        EXPECT_EQ(PlayState::startTime, 0);
        // The player's settings must come out as they went in, with nothing of the replay written
        // over them.
        EXPECT_EQ(NxG::save->data.get("downscroll"), rt::Dynamic(true));
        EXPECT_EQ(NxG::save->data.get("scrollSpeed"), rt::Dynamic(Float(2.5)));
        EXPECT_EQ(NxG::save->data.get("botplay"), rt::Dynamic(false));
        // The listener is looked up by the play screen's address. The local reference still holds
        // that object, so the address cannot have passed to a new one.
        EXPECT_FALSE(harness.stage->hasListener(
            display::KeyboardEvent::KEY_DOWN, display::ListenerKey::of(state.get(), &PlayState::handleInput)))
            << "the song left no key listener behind";
    }
    // The mode and the save data outlive this test, so they are put back for the tests that
    // follow.
    PlayState::isStoryMode = false;
    NxG::save->data.set("downscroll", false);
    NxG::save->data.set("scrollSpeed", Float(1));
}

TEST_F(PauseScreen, RestartSongPlaysTheReplayAgain) {
    PlayState::rep = make<Replay>("na");
    PlayState::loadRep = true;
    Ref<PlayState> state = startPlay(chart());
    Ref<PauseSubState> screen = pause(state);
    ASSERT_TRUE(screen);
    PlayState::startTime = 1200;
    // A second reference to the replay, to check after the restart that the same object is played
    // again and not a copy.
    const Ref<Replay> replay = PlayState::rep;
    choose(*screen, "Restart Song");
    frame();
    Ref<PlayState> restarted = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    ASSERT_TRUE(restarted);
    EXPECT_NE(restarted, state);
    // Unlike the exit to the menu, a restart keeps the replay loaded, while the start time returns
    // to 0 in both cases.
    EXPECT_TRUE(PlayState::loadRep);
    EXPECT_EQ(PlayState::rep, replay);
    EXPECT_TRUE(PlayStateChangeables::botPlay) << "played back again";
    EXPECT_EQ(PlayState::startTime, 0);
    EXPECT_FALSE(restarted->paused);
}

TEST_F(PauseScreen, TheMusicFadesInOverFiftySeconds) {
    Ref<PlayState> state = startPlay(chart());
    Ref<PauseSubState> screen = pause(state);
    ASSERT_TRUE(screen);
    const Ref<NxSound> music = screen->pauseMusic;
    ASSERT_TRUE(music->get_playing());
    EXPECT_TRUE(music->looped);
    // The start point is drawn at random from the first half. The extra 50 allows for the playing
    // time since the screen opened.
    EXPECT_LE(music->get_time(), music->get_length() / 2 + 50) << "starts in the first half";

    // Driven directly: 50 s of frames would take the test minutes.
    music->set_volume(0);
    Float seconds = 0;
    // Each update of 0.5 s adds 0.005, that is 0.01 per second, so 0.5 is reached after 100
    // updates. The limit of 100 seconds ends the loop if the volume stops rising too early.
    while (music->get_volume() < 0.5 && seconds < 100) {
        screen->update(0.5);
        seconds += 0.5;
    }
    // An exact comparison works because 0.5 and its multiples have no rounding error in binary.
    EXPECT_EQ(seconds, 50);
    // The last step may pass 0.5, but by less than the 0.005 that one update adds.
    EXPECT_LT(music->get_volume(), 0.5 + 0.01 * 0.5);
    const Float reached = music->get_volume();
    screen->update(0.5);
    EXPECT_EQ(music->get_volume(), reached) << "the fade stops there";
}
