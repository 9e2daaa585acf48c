// The free-play menu headless on the injected clock: the list file and the built-in weeks,
// the highlight, the difficulty, the pictures, the preview, the way back, the confirmation,
// and the titles and charts it refuses.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "nexus/NxCamera.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/sound/NxSound.h"
#include "source/CoolUtil.h"
#include "source/FreeplayState.h"
#include "source/Highscore.h"
#include "source/MainMenuState.h"
#include "source/PlayState.h"
#include "source/Song.h"
#include "tests/source/menus/SongMenuFixture.h"
#include "tests/support/AlertLog.h"

using FreeplayStateTest = SongMenuFixture;

namespace {

// An empty optional becomes "", so a sprite with no animation name fails a comparison readably
// instead of throwing.
std::string name(const Ref<NxSprite>& sprite) {
    return sprite->animation->get_name().value_or("");
}

} // namespace

// Runs without the menu fixture: the line parser is called as a static and addWeek on a state that
// is made but not entered, so neither needs the start-up that enterMenu does.
TEST(FreeplayListTest, EveryLineIsASongAndWeeksShareShortCharacterLists) {
    struct Case {
        const char* line;
        const char* title;
        std::optional<std::string> character;
        Int week;
    };
    // Fields are split at colons: title, character, week. A field left out differs from an empty
    // one: "X" has no character at all, while "V::7:extra" has the character "" and week 7, its
    // fourth field being ignored. The week takes hexadecimal, 0x10 being 16, and text that is no
    // number gives 0.
    for (const Case& c :
         {Case{"Vude:rilo:1", "Vude", "rilo", 1}, Case{"X", "X", std::nullopt, 0}, Case{"Y:c", "Y", "c", 0},
          Case{"Z:c:0x10", "Z", "c", 16}, Case{"W:c:abc", "W", "c", 0}, Case{"V::7:extra", "V", "", 7},
          Case{"", "", std::nullopt, 0}}) {
        SCOPED_TRACE(c.line);
        const Ref<SongMetadata> song = FreeplayState::songFromLine(c.line);
        EXPECT_EQ(song->songName, c.title);
        EXPECT_EQ(song->songCharacter, c.character);
        EXPECT_EQ(song->week, c.week);
    }
    EXPECT_EQ(CoolUtil::textLines("").size(), 1u) << "an empty file is one song with an empty title";

    auto state = make<FreeplayState>();
    state->addWeek({"a", "b"}, 3);
    // Three songs but two characters: c gets x, d gets y, and e gets none, because a list of more
    // than one is matched by position and is not repeated. The week above passes no list, and its
    // songs get "dad".
    state->addWeek({"c", "d", "e"}, 4, std::vector<std::optional<std::string>>{"x", "y"});
    ASSERT_EQ(state->songs.size(), 5u);
    EXPECT_EQ(state->songs[0]->songCharacter, "dad");
    EXPECT_EQ(state->songs[1]->songCharacter, "dad");
    EXPECT_EQ(state->songs[3]->songCharacter, "y");
    EXPECT_EQ(state->songs[4]->songCharacter, std::nullopt) << "past the end of a short list";
    EXPECT_EQ(state->songs[4]->week, 4);
}

TEST_F(FreeplayStateTest, OpensOnTheFirstSongAtNormalWithTheListThenTheBuiltInWeeks) {
    // The list file supplies row 0, Tutorial; the eight titles after it are the built-in weeks,
    // appended in a fixed order. The index checks below depend on that order.
    auto menu = enterMenu<FreeplayState>();
    ASSERT_TRUE(menu);
    const char* titles[] = {"Tutorial", "Vude",  "Zuvovidur", "Voca",  "Endless",
                            "Veggie",   "Adore", "SIU",       "Vanish"};
    ASSERT_EQ(menu->songs.size(), 9u);
    ASSERT_EQ(menu->songArray.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(menu->songs[i]->songName, titles[i]);
        // The ID has to equal the row's index in songs, as both arrays are walked with the same
        // number.
        EXPECT_EQ(menu->songArray[i]->ID, Int(i));
    }
    EXPECT_EQ(menu->songs[0]->songCharacter, "gf");
    EXPECT_EQ(menu->songs[4]->songCharacter, "rilo");
    EXPECT_EQ(menu->songs[8]->songCharacter, "rilo-mad");
    EXPECT_EQ(menu->songs[8]->week, 2);
    EXPECT_TRUE(menu->bpmarray.empty()) << "read while the list was still empty";
    EXPECT_EQ(Conductor::bpm, 0);
    EXPECT_EQ(menu->curSelected, 0);
    EXPECT_EQ(menu->curDifficulty, 1);
    EXPECT_EQ(name(menu->difficultyBar), "normal");
    EXPECT_TRUE(menu->songArray[0]->isSelected);
    EXPECT_FALSE(menu->songArray[1]->isSelected);

    // Three seconds let the entrance movements and fades end, so the exact resting positions can
    // be compared. The difficulty picture rests at 1280 × 0.7 − 100 = 796.
    runFor(3000);
    EXPECT_DOUBLE_EQ(menu->difficultyBar->x, 1280 * 0.7 - 100);
    EXPECT_DOUBLE_EQ(menu->difficultyBar->y, 45);
    EXPECT_DOUBLE_EQ(menu->difficultyBar->alpha, 1);
    EXPECT_DOUBLE_EQ(menu->thumbnail->x, 200);
    EXPECT_DOUBLE_EQ(menu->recordSmall->x, 810);
    EXPECT_DOUBLE_EQ(menu->songArray[3]->x, -200) << "the rows fade in where they were moved to";
    EXPECT_DOUBLE_EQ(menu->songArray[3]->alpha, 1);
    // The opening wipe takes itself out of the game once it has played, rather than staying as an
    // invisible sprite.
    EXPECT_FALSE(menu->loadIn->exists);
    // The camera sits on its target, which sits 250 px right of the highlighted brick.
    EXPECT_DOUBLE_EQ(NxG::camera->scroll->x, menu->camFollow->x - 640);
    // The scroll is the view's top left corner, so a target in the centre of the 1280 × 720 view
    // lies 640 right of it and 360 below.
    EXPECT_DOUBLE_EQ(NxG::camera->scroll->y, menu->camFollow->y - 360);
    EXPECT_DOUBLE_EQ(menu->camFollow->x, menu->songArray[0]->getX() + 250);
    // Every row's score was read, which stores a 0 for every song the save lacked.
    EXPECT_TRUE(Highscore::songScores.has("Vanish"));
    EXPECT_EQ(menu->songArray[5]->scoreText->text, "Highscore: 0");

    // One degree per frame, whatever the frame time.
    const Float angle = menu->recordSmall->angle;
    // Ten frames give ten degrees; a spin scaled by the elapsed time would give another figure
    // here.
    frames(10);
    EXPECT_DOUBLE_EQ(menu->recordSmall->angle, angle + 10);
}

// Songs an author added come before the built-in weeks: each song's picture and score are its
// own, whatever its row, and the score is read under the key the song end writes.
TEST_F(FreeplayStateTest, HighlightAndDifficultyWrapAndThePictureAndScoreFollowTheSong) {
    struct Case {
        const char* title;
        const char* picture; // the first frame's name; "" for none shown
        Int score;           // stored at normal under the title with dashes
    };
    // The expected rows in order: three from the list written below, then the eight built-in ones.
    // Vude stands in both, so rows 2 and 3 must show the same picture and score although their
    // indexes differ. Paper Kite has a score but no picture.
    const Case cases[] = {{"Tutorial", "Random", 0}, {"Paper Kite", "", 8450},      {"Vude", "Vude", 0},
                          {"Vude", "Vude", 0},       {"Zuvovidur", "Zuvovidur", 0}, {"Voca", "Voca", 0},
                          {"Endless", "Endless", 0}, {"Veggie", "Veggie", 0},       {"Adore", "Adore", 0},
                          {"SIU", "SIU", 0},         {"Vanish", "Vanish", 1234}};
    songList("Tutorial:gf:0\nPaper Kite:gf:0\nVude:rilo:1");
    // Scores are stored before the menu is entered, since the rows read theirs while it runs. At
    // normal the key has no difficulty suffix, so "Paper-Kite" is the whole key.
    Highscore::setScore("Paper-Kite", 8450);
    Highscore::setScore("Vanish", 1234);
    auto menu = enterMenu<FreeplayState>();
    ASSERT_EQ(menu->songs.size(), std::size(cases));
    // The highlight starts on row 0 of 11, so up has to wrap to row 10 and the following down has
    // to wrap back to 0, where the walk through the cases begins.
    press(kUp);
    frames(2);
    EXPECT_EQ(menu->curSelected, Int(menu->songs.size()) - 1) << "up on the first selects the last";
    press(kDown);
    frames(2);
    EXPECT_EQ(menu->curSelected, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Row 0 is already highlighted; each later pass moves down exactly one row, which keeps i
        // and curSelected equal.
        if (i > 0) {
            press(kDown);
            frames(2);
        }
        runFor(600);
        ASSERT_EQ(menu->curSelected, Int(i));
        EXPECT_EQ(menu->songs[i]->songName, c.title);
        // An empty picture name stands for a hidden thumbnail. The sprite itself stays, so its
        // visibility is what is checked, and the frame is looked at only when one is expected.
        EXPECT_EQ(menu->thumbnail->visible, *c.picture != 0);
        if (*c.picture) {
            const auto& frames = *menu->thumbnail->frames->frames;
            // Looks up the frame shown now and tests that its name begins with the picture's name:
            // rfind with position 0 can match at the start alone, and then returns 0. A frame
            // number after the name therefore does no harm.
            EXPECT_EQ(frames[menu->thumbnail->animation->frameIndex]->name.value_or("").rfind(c.picture, 0),
                      0u);
        }
        // The score is checked in two places that read it separately: the menu's own counter
        // target and the text on the row.
        EXPECT_EQ(menu->intendedScore, c.score);
        EXPECT_EQ(menu->songArray[i]->scoreText->text, "Highscore: " + std::to_string(c.score));
    }
    EXPECT_FALSE(Highscore::songScores.has("Paper Kite")) << "no entry under the raw title";

    // Starting from normal, 1, the four presses give 0, then 2 by wrapping below easy, then 0 by
    // wrapping above hard, then 1. Both ends of the range are crossed once.
    for (auto [key, want] :
         {std::pair{kLeft, 0}, std::pair{kLeft, 2}, std::pair{kRight, 0}, std::pair{kRight, 1}}) {
        press(key);
        frames(2);
        EXPECT_EQ(menu->curDifficulty, want);
        EXPECT_EQ(name(menu->difficultyBar), want == 0 ? "easy" : want == 1 ? "normal" : "hard");
    }
}

TEST_F(FreeplayStateTest, PreviewStartsAfterAHighlightHeldOneSecondAndFadesInTo70Percent) {
    auto menu = enterMenu<FreeplayState>();
    EXPECT_FALSE(NxG::sound->music && NxG::sound->music->get_playing()) << "the menu music stops";
    // Only 600 ms, less than the second a preview needs, so moving the highlight now has to start
    // the wait again; otherwise the preview would come 400 ms after the move and fail the loop
    // below.
    runFor(600);
    press(kDown);
    frame();
    // Taken right after the frame that follows the key press, as the start of the held second.
    const double moved = now;
    // Checks silence on each frame up to 990 ms, not just at the end, so a preview that starts
    // early and stops again is also caught. The two frames after the loop carry the clock past
    // 1000 ms.
    while (now - moved < 990) {
        frame();
        ASSERT_FALSE(NxG::sound->music && NxG::sound->music->get_playing()) << now - moved;
    }
    runFor(2 * kFrame);
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_TRUE(NxG::sound->music->get_playing());
    // One press of down from Tutorial highlights Vude, so the sound must be the very object the
    // asset cache holds for that song's instrumental.
    EXPECT_EQ(NxG::sound->music->_sound, display::Assets::getSound("songs:assets/songs/vude/Inst.ogg"));
    const Float start = NxG::sound->music->get_volume();
    EXPECT_LT(start, 0.02);
    runFor(500);
    // The fade adds 0.5 of volume a second, so half a second adds 0.25. The tolerance of 0.5 / 120
    // is what one frame adds at 120 frames a second, as the start and end may fall either side of
    // a frame.
    EXPECT_NEAR(NxG::sound->music->get_volume(), start + 0.25, 0.5 / 120 + 1e-9);
    runFor(1500);
    EXPECT_GE(NxG::sound->music->get_volume(), 0.7);
    // The fade stops after the first frame that reaches 0.7, so it may pass it by less than one
    // frame's share, about 0.0042.
    EXPECT_LT(NxG::sound->music->get_volume(), 0.7 + 0.5 / 120);

    // The tempo stays 0: the song clock's steps never move, whatever the music's position.
    EXPECT_EQ(Conductor::bpm, 0);
    EXPECT_GT(Conductor::songPosition, 0);
    // The position does advance, but a tempo of 0 makes a step infinitely long, and a finite
    // position divided by that is step 0.
    EXPECT_EQ(menu->curStep, 0);

    // An empty slot is skipped by the fade and by the next highlight's stop.
    NxG::sound->music->stop();
    // Leaves the slot null, as after a sound that was dropped, then lets the fade and a highlight
    // change run over it. The 300 ms stay below the held second, so no new preview fills the slot
    // first.
    NxG::sound->music = nullptr;
    press(kDown);
    runFor(300);
    EXPECT_EQ(NxG::get_state(), menu);
}

TEST_F(FreeplayStateTest, TempoZeroRunsAThousandStepsClean) {
    auto menu = enterMenu<FreeplayState>();
    const Float angle = menu->recordSmall->angle;
    // The thousand are frames, not song steps: the step and beat stay at 0 throughout while the
    // turning record, which gains one degree a frame, shows that the menu kept updating.
    frames(1000);
    EXPECT_EQ(Conductor::bpm, 0);
    EXPECT_TRUE(std::isinf(Conductor::stepCrochet));
    EXPECT_EQ(menu->curStep, 0);
    EXPECT_EQ(menu->curBeat, 0);
    EXPECT_DOUBLE_EQ(menu->recordSmall->angle, angle + 1000);
}

TEST_F(FreeplayStateTest, BackSlidesTheRowsOutAndTheWipeEndsOnANewMainMenu) {
    auto menu = enterMenu<FreeplayState>();
    // Waits for the rows to come to rest at x = −200 first; the slide out is measured from there.
    runFor(3000);
    press(kEscape);
    frame();
    // The wipe is shown on the same frame as the key is seen, while the rows are still leaving,
    // and going back plays no cancel sound.
    EXPECT_DOUBLE_EQ(menu->loadOut->alpha, 1);
    EXPECT_EQ(name(menu->loadOut), "transition");
    EXPECT_EQ(playing("cancelMenu"), 0);
    runFor(400);
    // After 400 ms the row must be more than 100 pixels left of its resting place.
    EXPECT_LT(menu->songArray[0]->x, -200 - 100);
    // Runs until the state changes, but no more than 240 frames, so a wipe that never ends fails
    // the check after the loop instead of hanging the test.
    for (int i = 0; i < 240 && NxG::get_state() == menu; ++i)
        frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));
}

TEST_F(FreeplayStateTest, ConfirmSetsTheStaticsFlickersAndEntersThePlayScreen) {
    // Week 0x3 is read as 3, which comes back twice below: as storyWeek and in the level name
    // "week3".
    songList("Tutorial:gf:0\nVude:rilo:0x3");
    auto menu = enterMenu<FreeplayState>();
    runFor(2500);
    press(kDown);
    press(kLeft);
    // The frames between the two presses let the first be released, so that the second counts as a
    // new press. Together they go from normal to easy and wrap to hard.
    frames(2);
    press(kLeft);
    frames(2);
    ASSERT_EQ(menu->curDifficulty, 2);
    // Set to the opposite of what free play needs, so the check below proves that the confirmation
    // writes it.
    PlayState::isStoryMode = true;
    traces.clear();
    press(kEnter);
    frame();
    const double accepted = now;
    ASSERT_TRUE(PlayState::SONG.isRecord());
    EXPECT_EQ(PlayState::SONG.get("song").toString(), "Vude");
    EXPECT_FALSE(PlayState::isStoryMode);
    EXPECT_EQ(PlayState::storyDifficulty, 2);
    EXPECT_EQ(PlayState::storyWeek, 3);
    EXPECT_EQ(menu->songFormat, "Vude");
    // The plain title names the song, and the title with the difficulty's suffix names the chart;
    // the trace checked below shows both in lower case as folder and file.
    EXPECT_EQ(menu->poop, "Vude-hard");
    EXPECT_EQ(playing("confirmMenu"), 1);

    // More confirmations neither read the chart again nor start the flicker afresh.
    runFor(300);
    // The menu stays up while the chosen row flickers and still receives keys, so repeated
    // confirmations have to be ignored until the wipe.
    for (int i = 0; i < 3; ++i) {
        press(kEnter);
        frame();
    }
    EXPECT_EQ(tracedTimes("loading vude/vude-hard"), 1);
    EXPECT_EQ(playing("confirmMenu"), 1);

    auto chosen = menu->songArray[1];
    // The wipe's alpha leaves 0 when the flicker ends, which marks that moment. The limit of 2000
    // ms ends the wait if it never does.
    while (menu->loadOut->alpha == 0 && now - accepted < 2000)
        frame();
    // The flicker runs for 960 ms after the confirmation; two frames of slack cover the frame the
    // key was seen on and the one the wipe appears on.
    EXPECT_NEAR(now - accepted, 960, 2 * kFrame);
    // The flicker leaves the chosen row hidden, while the other rows have faded to nothing by
    // then.
    EXPECT_FALSE(chosen->visible);
    EXPECT_DOUBLE_EQ(menu->songArray[0]->alpha, 0);
    EXPECT_DOUBLE_EQ(menu->songArray[2]->alpha, 0);
    for (int i = 0; i < 240 && NxG::get_state() == menu; ++i)
        frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<PlayState>(NxG::get_state()));
    EXPECT_EQ(Paths::currentLevel, "week3");
}

TEST_F(FreeplayStateTest, TitlesWithBlanksUseTheSavedKeyAndTheChartOfTheRenamedFolder) {
    songList("Dad Duel:dad:1");
    // One title yields different spellings: the folder drops the blank, "dadduel", while the file
    // keeps a dash for it, "dad-duel-hard". The chart has to be put exactly there to be found.
    copyChart("assets/data/vude/vude-hard.json", "assets/data/dadduel/dad-duel-hard.json");
    auto menu = enterMenu<FreeplayState>();
    press(kLeft);
    frames(2);
    press(kLeft);
    frames(2);
    ASSERT_EQ(menu->curDifficulty, 2);
    // The score key has the folder's spelling with a capital, plus the difficulty's suffix. An
    // entry under the raw title would be one that the song's end never updates.
    EXPECT_TRUE(Highscore::songScores.has("Dadduel-hard")) << "the highlight's and the row's score key";
    EXPECT_FALSE(Highscore::songScores.has("Dad Duel-hard"));
    press(kEnter);
    frame();
    EXPECT_TRUE(traced("loading dadduel/dad-duel-hard"));
    EXPECT_TRUE(PlayState::SONG.isRecord());
    EXPECT_EQ(menu->poop, "Dad-Duel-hard");
}

TEST_F(FreeplayStateTest, TitlesThatLeaveTheTreeAndMissingChartsAreListedButRefused) {
    // The first three hold a path separator, so used as a folder name they would lead to another
    // directory. Nosuch is an ordinary name for which there is no chart.
    for (const char* title : {"../../etc", "a/b", "a\\b", "Nosuch"}) {
        SCOPED_TRACE(title);
        songList(title);
        auto menu = enterMenu<FreeplayState>();
        ASSERT_EQ(menu->songs[0]->songName, title);
        traces.clear();
        // Longer than the second after which a preview would start.
        runFor(1200);
        EXPECT_FALSE(NxG::sound->music && NxG::sound->music->get_playing()) << "no preview";
        if (std::string(title) != "Nosuch") {
            EXPECT_TRUE(traced("No preview for"));
        }

        // Values that a confirmation would overwrite: a null song, week 5 and story mode. Finding
        // them unchanged shows that the refusal comes before any of the statics is written.
        PlayState::SONG = rt::Dynamic();
        PlayState::storyWeek = 5;
        PlayState::isStoryMode = true;
        press(kEnter);
        frame();
        EXPECT_TRUE(traced("Cannot play"));
        EXPECT_TRUE(PlayState::SONG.isNull());
        EXPECT_EQ(PlayState::storyWeek, 5);
        EXPECT_TRUE(PlayState::isStoryMode);
        EXPECT_EQ(playing("confirmMenu"), 0);
        // Well past the 960 ms an accepted song needs to reach its wipe, so a late start of the
        // flicker or wipe would show.
        runFor(1500);
        EXPECT_DOUBLE_EQ(menu->loadOut->alpha, 0) << "no wipe";
        EXPECT_TRUE(menu->songArray[0]->visible);
        EXPECT_EQ(NxG::get_state(), menu);
    }
}

TEST_F(FreeplayStateTest, AMissingListLeavesTheBuiltInWeeksAndAnEmptyOneAddsAnEmptyTitle) {
    struct Case {
        const char* name;
        std::optional<std::string> list;
        size_t songs;
    };
    // A list that cannot be read adds nothing, leaving the 8 built-in songs, while an empty one
    // has a single empty line and makes 9.
    for (const Case& c : {Case{"missing", std::nullopt, 8}, Case{"empty", std::string(), 9}}) {
        SCOPED_TRACE(c.name);
        // Tests whether there is a list, not whether it has text: the empty string takes this
        // branch. The other one points the list's asset name at a path in the scratch folder that
        // nothing here writes.
        if (c.list)
            songList(*c.list);
        else
            display::Assets::getLibrary("default")->add("assets/data/freeplaySonglist.txt",
                                                        (scratch.path() / "none.txt").string(),
                                                        display::AssetType::TEXT);
        auto menu = enterMenu<FreeplayState>();
        ASSERT_EQ(menu->songs.size(), c.songs);
        // songs − 8 is where the built-in weeks begin: row 0 without a list, row 1 after the empty
        // title.
        EXPECT_EQ(menu->songs[c.songs - 8]->songName, "Vude");
        if (c.list) {
            EXPECT_EQ(menu->songs[0]->songName, "");
        }
    }
}

// Charts a player may download: those that cannot be played or do not read (a comma left
// out, a file past the size bound, a named pipe, sections that are not a list) are refused at
// the confirmation with the reason in the alert box, and the menu stays; hostile ones that can
// be played go on.
TEST_F(FreeplayStateTest, HostileChartsAreRefusedWithAMessageOrPlay) {
    enum Disk { kFile, kOversized, kPipe };
    // A case gives either a tempo and notes, put into an otherwise sound chart, or a whole chart
    // text, which is then used as it stands.
    struct Case {
        const char* what;
        const char* bpm;
        const char* sectionNotes;
        const char* refusal;         // in the alert; null: the chart plays
        const char* chart = nullptr; // the whole chart, where it is not one to be walked
        Disk disk = kFile;           // kOversized: grown past the charts' size bound
    } cases[] = {
        {"a hold of two million steps", "100", "[[1000, 4, 2e8]]", "more than 30000 notes"},
        {"a huge tempo with a hold", "1e300", "[[0, 0, 100]]", "its tempo 1e"},
        {"a tempo as text past the doubles", "\"1e400\"", "[[0, 0, 100]]", "its tempo 1e400 is not"},
        {"tempo 0", "0", "[[0, 0, 0]]", "its tempo 0 is not"},
        {"a negative tempo", "-100", "[[0, 0, -500]]", "its tempo -100 is not"},
        {"entries that are no notes", "100", "[null, 3000, {}, [], [true], [500, 1, 0]]", nullptr},
        {"an ordinary chart", "100", "[[500, 1, 300]]", nullptr},
        {"a comma left out", "", "",
         "Chart does not parse: assets/data/hostile/hostile.json: JSON parse error at line 2, column 6",
         "{\"song\": {\"song\": \"Hostile\"\n \"bpm\": 100, \"notes\": []}}"},
        {"a file past the size bound", "", "",
         "Chart too large: assets/data/hostile/hostile.json is over 8 MB", "{\"song\": {}}", kOversized},
        // Opening one waits for a writer: the test's own writer lets a waiting reader go.
        {"a named pipe", "", "", "Chart is not a file: assets/data/hostile/hostile.json", "{\"song\": {}}",
         kPipe},
        {"sections as an object", "", "", "Chart refused: its \"notes\" is not a list",
         R"({"song": {"song": "Hostile", "bpm": 100, "notes": {"sectionNotes": [[0, 0, 0]]}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one listed song is row 0, highlighted from the start, so the confirmation needs no
        // movement first.
        songList("Hostile");
        listAsset("assets/data/hostile/hostile.json",
                  c.chart
                      ? std::string(c.chart)
                      : std::string(R"({"song": {"song": "Hostile", "bpm": )") + c.bpm +
                            R"(, "notes": [{"mustHitSection": true, "lengthInSteps": 16, "sectionNotes": )" +
                            c.sectionNotes + "}]}}");
        // The file listAsset has just written, found through the fixture's running count; another
        // asset listed in between would make this name the wrong file.
        const std::filesystem::path file = scratch.path() / ("asset" + std::to_string(written - 1));
        // One byte past the bound, the smallest size that must be refused.
        if (c.disk == kOversized) std::filesystem::resize_file(file, Song::maxFileBytes + 1);
        std::atomic<bool> done{false};
        std::thread writer;
        if (c.disk == kPipe) {
            std::filesystem::remove(file);
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            // Opening without blocking fails at once while nobody reads the pipe, and succeeds
            // when a reader is waiting. Closing it again gives that reader an end of file, so a
            // menu that did open the pipe would fail the checks rather than hang the run.
            writer = std::thread([&] {
                while (!done) {
                    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        }
        // Declared after the flag and the thread, so it is destroyed before them. It stops the
        // loop and joins on each way out of the pass; destroying a std::thread that is still
        // joinable ends the whole program.
        struct Join {
            std::atomic<bool>& done;
            std::thread& writer;
            ~Join() {
                done = true;
                if (writer.joinable()) writer.join();
            }
        } join{done, writer};
        auto menu = enterMenu<FreeplayState>();
        PlayState::SONG = rt::Dynamic();
        // Capturing starts after the menu is entered, so the text holds what the confirmation
        // prints and nothing from the start-up.
        testing::internal::CaptureStderr();
        press(kEnter);
        frame();
        const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
        if (c.refusal) {
            // A walked chart's refusal, or why the file does not read, follows the first line.
            const std::string reason = c.chart ? c.refusal : "Chart refused: ";
            EXPECT_NE(alert.find("Chart loading (Hostile): The chart cannot be played.\n" + reason),
                      std::string::npos)
                << alert;
            EXPECT_NE(alert.find(c.refusal), std::string::npos) << alert;
            EXPECT_TRUE(PlayState::SONG.isNull());
            EXPECT_EQ(playing("confirmMenu"), 0);
            runFor(1500);
            EXPECT_EQ(NxG::get_state(), menu) << "the player stays in the menu";
        } else {
            // Entries that are no notes are passed over rather than refused, so such a chart is
            // accepted just like the ordinary one.
            EXPECT_EQ(alert.find("Chart loading"), std::string::npos) << alert;
            EXPECT_TRUE(PlayState::SONG.isRecord());
            EXPECT_EQ(playing("confirmMenu"), 1);
        }
    }
}
