// The story menu headless on the injected clock (libVLC faked for the cutscene): the entrance
// and its never-drawn texts, the difficulty from keys and the D-pad, the confirmation and its
// hand-over, the way back, a locked week, and the score counter.

#include <gtest/gtest.h>

#include <algorithm>

#include "nexus/animation/NxAnimationController.h"
#include "nexus/sound/NxSound.h"
#include "platform/app/Gamepad.h"
#include "source/CutsceneState.h"
#include "source/Highscore.h"
#include "source/MainMenuState.h"
#include "source/PlayState.h"
#include "source/RiloBG.h"
#include "source/StoryMenuState.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/menus/SongMenuFixture.h"
#include "tests/support/AlertLog.h"
#include "tests/support/FakeVlcBackend.h"

namespace {

// Drives a real StoryMenuState on the injected clock with keys and scripted pads, then checks the
// menu's own fields, PlayState's statics, the traced lines and the sounds playing. A key press is
// followed by a few frames, because the menu acts on it only when it updates. State that a test
// needs at the opening, such as a stored score, a replaced chart or the unlock list, is put in
// place before enterMenu. The unlock list is static and shared by the tests, so the fixture saves
// and restores it. The score counter's test needs no game and stands apart.
class StoryMenuStateTest : public SongMenuFixture {
protected:
    FakeVlcGuard vlc;
    // Copied while the fixture is constructed, before the test body can replace the list.
    std::vector<Bool> oldUnlocked = StoryMenuState::weekUnlocked;

    void TearDown() override {
        // The static list outlives the menu, so a shortened one left here would lock weeks for
        // later tests in the same process.
        StoryMenuState::weekUnlocked = oldUnlocked;
        SongMenuFixture::TearDown();
    }
    static std::string difficulty(const Ref<StoryMenuState>& menu) {
        // Reads the animation being shown, not curDifficulty, so a number that changes without its
        // picture is noticed.
        return menu->difficultyBar->animation->get_name().value_or("");
    }
    static bool onScreen(const Ref<StoryMenuState>& menu, const Ref<NxBasic>& object) {
        // Looks for the same object in the state's draw list. A text can be kept up to date
        // without being in it, which is why content and presence are checked separately.
        return std::find(menu->members->begin(), menu->members->end(), object) != menu->members->end();
    }
};

} // namespace

TEST_F(StoryMenuStateTest, OpensOnWeekOneAtNormalWithHiddenFiguresAndUndrawnTexts) {
    // Stored before the menu opens, under the week and difficulty it opens on, so that
    // intendedScore can be compared at once.
    Highscore::setScore(Highscore::formatSong("week1", 1), 1234);
    auto menu = enterMenu<StoryMenuState>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->curWeek, 1);
    EXPECT_EQ(menu->curDifficulty, 1);
    EXPECT_EQ(difficulty(menu), "normal");
    EXPECT_EQ(menu->intendedScore, 1234);
    EXPECT_EQ(menu->members->at(0), menu->grpWeekText) << "the titles are drawn under the background";
    EXPECT_TRUE(std::dynamic_pointer_cast<RiloBG>(menu->members->at(1)));
    EXPECT_EQ(menu->members->back(), menu->loadOut);
    for (const auto& text : {menu->scoreText, menu->txtWeekTitle, menu->txtTracklist})
        EXPECT_FALSE(onScreen(menu, text));
    for (const auto& figure : *menu->grpWeekCharacters->members)
        EXPECT_FALSE(figure->visible);
    EXPECT_EQ(menu->txtTracklist->text, "TRACKS\nVUDE\nZUVOVIDUR\nVOCA\n\n");
    EXPECT_EQ(menu->grpLocks->length, 0);
    EXPECT_TRUE(menu->difficultySelectors->visible);

    runFor(3000);
    EXPECT_NEAR(menu->grpWeekText->members->at(0)->y, 480, 1e-3);
    EXPECT_NEAR(menu->grpWeekText->members->at(1)->y, 600, 1e-3);
    for (const auto& item : *menu->grpWeekText->members)
        EXPECT_DOUBLE_EQ(item->alpha, 1);
    // Each step takes the floored midpoint to 1234: 0, 617, 925, 1079 and so on up to 1233, where
    // (1233 + 1234) / 2 = 1233.5 floors back to 1233.
    EXPECT_EQ(menu->lerpScore, 1233) << "one below the stored score, as the halving leaves it";
    EXPECT_EQ(menu->scoreText->text, "WEEK SCORE:1233");
    EXPECT_EQ(menu->txtWeekTitle->text, "CONCERT CONUNDRUM");
    EXPECT_FALSE(onScreen(menu, menu->loadIn)) << "the in-wipe is taken off at its end";

    // Sets the field directly, without keys. The exact comparison also shows that the old track
    // names are replaced, not added to.
    menu->curWeek = 0;
    menu->updateText();
    EXPECT_EQ(menu->txtTracklist->text, "TRACKS\nTUTORIAL\n\n");
}

TEST_F(StoryMenuStateTest, RightAndLeftWrapAndOneDpadPressMovesTwice) {
    auto menu = enterMenu<StoryMenuState>();
    std::string seen;
    // From normal (1) the steps are 2, then 3 wrapped to 0, then 1.
    for (int i = 0; i < 3; ++i) {
        press(kRight);
        frames(2);
        seen += difficulty(menu) + " ";
    }
    EXPECT_EQ(seen, "hard easy normal ");
    press(kLeft);
    frames(2);
    press(kLeft);
    frames(2);
    EXPECT_EQ(menu->curDifficulty, 2) << "left from easy";
    EXPECT_EQ(playing("scrollMenu"), 0) << "no sound";

    // The D-pad is read directly and through the bound controls.
    for (auto [key, pad] : {std::pair{"gpleftBind", "DPAD_LEFT"}, std::pair{"gprightBind", "DPAD_RIGHT"},
                            std::pair{"gpupBind", "DPAD_UP"}, std::pair{"gpdownBind", "DPAD_DOWN"}})
        NxG::save->data.set(key, pad);
    ScriptedPads pads;
    pads.connect(1, "pad");
    frame();
    // Called once the pad names are saved and a frame has passed with the pad connected, so that
    // both are there when the controls are set up.
    PlayerSettings::init();
    // Starting from 1, two steps give 2 and then 0. If only one of the two readings counted, the
    // difficulty would stop at 2.
    menu->curDifficulty = 1;
    pads.button(1, app::gamepad::Button::DpadRight, true);
    frame();
    pads.button(1, app::gamepad::Button::DpadRight, false);
    frame();
    EXPECT_EQ(menu->curDifficulty, 0) << "normal to easy by way of hard";
}

TEST_F(StoryMenuStateTest, ConfirmHandsOverTheWeekAndTheCutsceneFollowsASecondLater) {
    // Started so that the check for stopped music at the end has something to stop.
    NxG::sound->playMusic(Paths::musicPath("freakyMenu"));
    auto menu = enterMenu<StoryMenuState>();
    runFor(1000);
    press(kRight);
    frames(2);
    // Non-zero beforehand, so the zeros checked below can only come from the confirmation.
    PlayState::sicks = PlayState::goods = PlayState::bads = PlayState::shits = 3;
    PlayState::campaignScore = PlayState::campaignMisses = 9;
    // Emptied so that the chart loads counted below are those made from the first confirmation on.
    traces.clear();
    press(kEnter);
    frames(2);
    // Taken two frames after the key press, so the measured wait can fall slightly short of a
    // second; the three-frame tolerance covers this.
    const double accepted = now;
    EXPECT_TRUE(traced("loading vude/vude-hard"));
    EXPECT_EQ(PlayState::SONG.get("song").toString(), "Vude");
    EXPECT_EQ(PlayState::storyPlaylist, (std::vector<std::string>{"Vude", "Zuvovidur", "Voca"}));
    EXPECT_TRUE(PlayState::isStoryMode);
    EXPECT_EQ(PlayState::storyWeek, 1);
    EXPECT_EQ(PlayState::storyDifficulty, 2);
    for (Int counter : {PlayState::sicks, PlayState::goods, PlayState::bads, PlayState::shits,
                        PlayState::campaignScore, PlayState::campaignMisses})
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(menu->titleText->animation->get_name(), "press");
    EXPECT_TRUE(menu->grpWeekText->members->at(1)->isFlashing);
    EXPECT_FALSE(menu->grpWeekText->members->at(0)->isFlashing);

    // Difficulty, back and more confirmations are ignored now: the chart is read once, the
    // effects play once and one week starts.
    press(kRight);
    frames(2);
    press(kEscape);
    frames(2);
    EXPECT_EQ(menu->curDifficulty, 2);
    EXPECT_FALSE(menu->movedBack);
    EXPECT_EQ(playing("cancelMenu"), 0);
    for (int i = 0; i < 3; ++i) {
        press(kEnter);
        frames(2);
    }
    EXPECT_EQ(tracedTimes("loading vude/vude-hard"), 1);
    EXPECT_EQ(playing("confirmMenu"), 1);

    // The 1500 ms limit turns a hand-over that never comes into a failed check instead of an
    // endless loop.
    while (NxG::get_state() == menu && now - accepted < 1500)
        frame();
    EXPECT_NEAR(now - accepted, 1000, 3 * kFrame);
    EXPECT_TRUE(std::dynamic_pointer_cast<CutsceneState>(NxG::get_state()));
    EXPECT_FALSE(NxG::sound->music && NxG::sound->music->get_playing()) << "the music is stopped";
    EXPECT_EQ(Paths::currentLevel, "week1");
}

TEST_F(StoryMenuStateTest, BackTwicePlaysOneCancelAndTheWipeEndsOnTheMainMenu) {
    auto menu = enterMenu<StoryMenuState>();
    press(kEscape);
    frames(2);
    press(kEscape);
    frames(2);
    EXPECT_TRUE(menu->movedBack);
    EXPECT_EQ(playing("cancelMenu"), 1);
    EXPECT_DOUBLE_EQ(menu->loadOut->alpha, 1);
    // Pressed while the wipe is still running and the menu is still the current state.
    press(kEnter);
    frames(2);
    EXPECT_FALSE(menu->selectedWeek) << "nothing is read after going back";
    for (int i = 0; i < 240 && NxG::get_state() == menu; ++i)
        frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));
}

TEST_F(StoryMenuStateTest, ALockedWeekShowsItsLockAndCannotBeConfirmed) {
    // Only index 0 has an entry, so week 1 lies past the end of the list and counts as locked. The
    // lock's ID is the index of its week.
    StoryMenuState::weekUnlocked = {true};
    auto menu = enterMenu<StoryMenuState>();
    ASSERT_EQ(menu->grpLocks->length, 1);
    const auto lock = menu->grpLocks->members->at(0);
    EXPECT_EQ(lock->ID, 1);
    runFor(3000);
    // The lock trails its title by a frame, so the two heights agree only once the title has come
    // to rest.
    EXPECT_NEAR(lock->y, menu->grpWeekText->members->at(1)->y, 1e-6) << "a frame behind its title";
    EXPECT_FALSE(menu->difficultySelectors->visible);
    // A value the menu would not choose here: a confirmation that got through would overwrite it
    // with 1.
    PlayState::storyWeek = 7;
    press(kEnter);
    frames(2);
    EXPECT_FALSE(menu->selectedWeek);
    EXPECT_EQ(PlayState::storyWeek, 7);
    EXPECT_EQ(playing("confirmMenu"), 0);
}

// The floor makes the two directions differ: rising stops at 999, since 999.5 floors to 999, while
// falling reaches 0, since 0.5 floors to 0.
TEST(StoryMenuScore, HalvesWithFloorRounding) {
    std::vector<Int> up, down;
    for (Int lerp = 0, i = 0; i < 11; ++i)
        up.push_back(lerp = StoryMenuState::lerpTowards(lerp, 1000));
    for (Int lerp = 1000, i = 0; i < 10; ++i)
        down.push_back(lerp = StoryMenuState::lerpTowards(lerp, 0));
    EXPECT_EQ(up, (std::vector<Int>{500, 750, 875, 937, 968, 984, 992, 996, 998, 999, 999}));
    EXPECT_EQ(down, (std::vector<Int>{500, 250, 125, 62, 31, 15, 7, 3, 1, 0}));
    // The two ends add up to -1, and half of that floors to -1, where truncation would give 0.
    // Their difference would not fit in 32 bits.
    EXPECT_EQ(StoryMenuState::lerpTowards(-2147483647 - 1, 2147483647), -1) << "no overflow";
}

// A week whose first chart cannot be played is refused at the confirmation with the reason in
// the alert box; nothing is handed over and the menu stays.
TEST_F(StoryMenuStateTest, AWeekWhoseFirstChartCannotBePlayedIsRefused) {
    // The chart without a difficulty suffix is the one for normal, on which the menu opens. It
    // must be listed before the confirmation reads it.
    listAsset("assets/data/vude/vude.json",
              R"({"song": {"song": "Vude", "bpm": 0, "notes": [{"sectionNotes": [[0, 0, 100]]}]}})");
    auto menu = enterMenu<StoryMenuState>();
    runFor(500);
    // Cleared so that a null song and a false flag afterwards show that the refusal wrote nothing.
    PlayState::SONG = rt::Dynamic();
    PlayState::isStoryMode = false;
    testing::internal::CaptureStderr();
    press(kEnter);
    frames(2);
    const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
    EXPECT_NE(alert.find("Chart loading (Vude): The chart cannot be played.\nChart refused: its tempo 0"),
              std::string::npos)
        << alert;
    EXPECT_TRUE(PlayState::SONG.isNull());
    EXPECT_FALSE(PlayState::isStoryMode);
    EXPECT_FALSE(menu->selectedWeek);
    // Longer than the one-second delay of an accepted week, so a hand-over that was still
    // scheduled would show.
    runFor(1500);
    EXPECT_EQ(NxG::get_state(), menu);
}
