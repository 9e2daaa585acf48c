// The chart editor end to end on the headless game, with scripted mouse and keys on the
// injected clock: from a play of the generated Tutorial into the editor, notes clicked onto
// the grid, selected, lengthened, deleted and restored, hit sounds, a title typed into a kit
// text field, the backup on disk after every edit, the test play there and back, and where
// the editor opens after a test play left for the menu.

#include <functional>

#include "nexus/NxCamera.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRandom.h"
#include "source/FreeplayState.h"
#include "source/PauseSubState.h"
#include "tests/source/ChartEditorFixture.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUITabMenu.h"

class ChartEditorEndToEnd : public ChartEditorFixture {
protected:
    template <class State> Ref<State> waitFor(int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (auto state = std::dynamic_pointer_cast<State>(NxG::get_state())) return state;
            frame();
        }
        return nullptr;
    }
    // The camera follows the strum line, so the view moves with the song position: the grid is
    // reached through its world coordinates.
    void viewAt(Float ms) {
        setMusicTime(ms);
        frames(2);
    }
    void clickWorld(double x, double y) { click(x - NxG::camera->scroll->x, y - NxG::camera->scroll->y); }
    void moveWorld(double x, double y) { moveMouse(x - NxG::camera->scroll->x, y - NxG::camera->scroll->y); }
    // A typed character: its key (the engine's keyboard sees it too) and its text.
    void type(char c, int code) {
        const double at = next();
        harness.headless.keyDown(at, code);
        harness.headless.textInput(at, std::string(1, c));
        harness.headless.keyUp(at + kFrame, code);
        frames(2);
    }
    static bool hasNote(const rt::Dynamic& notes, Float time, Int lane) {
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes.at(i).at(0).toFloat() == time && notes.at(i).at(1).toInt() == lane) return true;
        return false;
    }
    static bool playHas(const PlayState& play, Float time, Int direction) {
        bool found = false;
        for (const Ref<Note>& n : play.unspawnNotes)
            found |= !n->isSustainNote && n->strumTime == time && n->noteData == direction;
        play.notes->forEach([&](const Ref<Note>& n) {
            found |= !n->isSustainNote && n->strumTime == time && n->noteData == direction;
        });
        return found;
    }
};

TEST_F(ChartEditorEndToEnd, FromAPlayIntoTheEditorAndBack) {
    handOver("tutorial", 0);
    ASSERT_TRUE(enter());
    press(NxKey::SEVEN);
    auto editor = waitFor<ChartingState>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(ChartingState::_song.sameReference(PlayState::SONG));
    EXPECT_EQ(ChartingState::_song.get("song").toString(), "Tutorial");
    frames(6);
    // Tutorial: 100 beats a minute, a section is 2400 ms; zoom 1, snap 16 (10-pixel cells).

    clickWorld(50, 133);
    ASSERT_TRUE(hasNote(sectionNotes(0), 130, 1)) << "at the snapped cell";
    EXPECT_EQ(backupOnDisk(), chartNow());
    viewAt(2400);
    clickWorld(250, 2655);
    ASSERT_TRUE(hasNote(sectionNotes(1), 2650, 6));
    EXPECT_EQ(backupOnDisk(), chartNow());

    // Control and a click select; E lengthens by a quarter beat.
    viewAt(0);
    keyDown(NxKey::CONTROL);
    clickWorld(55, 140);
    keyUp(NxKey::CONTROL);
    frame();
    ASSERT_TRUE(editor->curSelectedNote.isArray());
    EXPECT_EQ(editor->curSelectedNote.at(0).toFloat(), 130);
    EXPECT_EQ(sectionNotes(0).size() + sectionNotes(1).size(), 2u) << "selected, not deleted";
    press(NxKey::E);
    frames(2);
    EXPECT_EQ(editor->curSelectedNote.at(2).toFloat(), 150);
    EXPECT_EQ(backupOnDisk(), chartNow());

    // A click on a note deletes it; Control+Z with the pointer over the tab box, after the
    // cursor cell was last over section 0, brings it back into its own section.
    viewAt(2400);
    clickWorld(255, 2670);
    EXPECT_FALSE(hasNote(sectionNotes(1), 2650, 6));
    EXPECT_EQ(backupOnDisk(), chartNow());
    viewAt(0);
    moveWorld(100, 300);
    moveMouse(800, 100);
    keyDown(NxKey::CONTROL);
    press(NxKey::Z);
    frames(2);
    keyUp(NxKey::CONTROL);
    frame();
    EXPECT_TRUE(hasNote(sectionNotes(1), 2650, 6));
    EXPECT_FALSE(hasNote(sectionNotes(0), 2650, 6));
    EXPECT_EQ(backupOnDisk(), chartNow());

    // Space plays, with hit sounds: "SNAP" once for the note at 130 ms; Space pauses.
    editor->playClaps = true;
    press(NxKey::SPACE);
    frame();
    ASSERT_TRUE(NxG::sound->music->get_playing());
    EXPECT_EQ(runCountingSnaps(300), 1);
    ASSERT_EQ(editor->claps.size(), 1u);
    EXPECT_EQ(editor->claps[0]->strumTime, 130);
    press(NxKey::SPACE);
    frames(2);
    EXPECT_FALSE(NxG::sound->music->get_playing());
    const Float paused = NxG::sound->music->get_time();

    // A title typed into a kit text field: no note, no playback, no scrolling, no tab change;
    // Right still changes the snap; the Enter that ends the typing stays in the editor.
    auto field = make<NxUIInputText>(700, 450, 150, "", 8);
    field->scrollFactor->set(0, 0);
    editor->add(field);
    click(710, 455);
    ASSERT_TRUE(field->hasFocus);
    const std::string before = chartNow();
    const Int tab = editor->UI_box->selected_tab;
    for (auto [c, code] : std::vector<std::pair<char, int>>{{'S', NxKey::S},
                                                            {'o', NxKey::O},
                                                            {'n', NxKey::N},
                                                            {'g', NxKey::G},
                                                            {' ', NxKey::SPACE},
                                                            {'1', NxKey::ONE},
                                                            {'2', NxKey::TWO}})
        type(c, code);
    press(NxKey::TAB);
    press(NxKey::RIGHT);
    frames(2);
    EXPECT_EQ(field->get_text(), "Song 12");
    EXPECT_EQ(chartNow(), before);
    EXPECT_FALSE(NxG::sound->music->get_playing());
    EXPECT_EQ(NxG::sound->music->get_time(), paused);
    EXPECT_EQ(editor->UI_box->selected_tab, tab);
    EXPECT_EQ(editor->snap, 32);
    press(NxKey::ENTER);
    frames(4);
    EXPECT_FALSE(field->hasFocus);
    EXPECT_EQ(NxG::get_state(), editor);

    // Enter: the test play from section 1, with the new notes; the chart key comes back there.
    setMusicTime(2600);
    frames(2);
    ASSERT_EQ(editor->curSection, 1);
    press(NxKey::ENTER);
    auto play = waitFor<PlayState>();
    ASSERT_TRUE(play);
    EXPECT_EQ(ChartingState::lastSection, 1);
    EXPECT_TRUE(PlayState::SONG.sameReference(ChartingState::_song));
    EXPECT_TRUE(playHas(*play, 130, 1));
    EXPECT_TRUE(playHas(*play, 2650, 2));
    frames(2);
    press(NxKey::SEVEN);
    auto back = waitFor<ChartingState>();
    ASSERT_TRUE(back);
    EXPECT_NE(back, editor);
    frame();
    EXPECT_EQ(back->curSection, 1);
    EXPECT_EQ(NxG::sound->music->get_time(), 2400);
}

// The editor opens at 0 s, except when its own test play comes back to it: a test play left
// through "Exit to menu" leaves nothing behind for the next song's editor.
TEST_F(ChartEditorEndToEnd, TheEditorOpensAtTheStartUnlessItsTestPlayComesBack) {
    const auto testPlayFromSection1 = [&](const Ref<ChartingState>& editor) -> Ref<PlayState> {
        setMusicTime(2600);
        frames(2);
        EXPECT_EQ(editor->curSection, 1);
        press(NxKey::ENTER);
        return waitFor<PlayState>();
    };
    handOver("tutorial", 0);
    ASSERT_TRUE(enter());
    press(NxKey::SEVEN);
    auto editor = waitFor<ChartingState>();
    ASSERT_TRUE(editor);
    frames(6);

    // Back from its test play: where it was.
    ASSERT_TRUE(testPlayFromSection1(editor));
    frames(2);
    press(NxKey::SEVEN);
    editor = waitFor<ChartingState>();
    ASSERT_TRUE(editor);
    frame();
    EXPECT_EQ(editor->curSection, 1);
    EXPECT_EQ(NxG::sound->music->get_time(), 2400);

    // A test play left for the menu, then another song's editor: at the start.
    frames(6);
    auto play = testPlayFromSection1(editor);
    ASSERT_TRUE(play);
    for (int i = 0; i < 2000 && !play->songStarted; ++i)
        frame();
    ASSERT_TRUE(play->songStarted);
    NxG::random->set_internalSeed(424242); // the usual pause screen, not its rare twin
    press(NxKey::ESCAPE);
    frames(2);
    auto pause = std::dynamic_pointer_cast<PauseSubState>(play->subState);
    ASSERT_TRUE(pause);
    for (int i = 0; i < 4 && pause->menuItems[size_t(pause->curSelected)] != "Exit to menu"; ++i) {
        press(NxKey::DOWN);
        frames(2);
    }
    ASSERT_EQ(pause->menuItems[size_t(pause->curSelected)], "Exit to menu");
    press(NxKey::ENTER);
    ASSERT_TRUE(waitFor<FreeplayState>());
    handOver("vude", 1);
    ASSERT_TRUE(enter());
    press(NxKey::SEVEN);
    editor = waitFor<ChartingState>();
    ASSERT_TRUE(editor);
    frames(6);
    EXPECT_EQ(ChartingState::_song.get("song").toString(), "Vude");
    EXPECT_EQ(editor->curSection, 0);
    EXPECT_EQ(NxG::sound->music->get_time(), 0);
}
