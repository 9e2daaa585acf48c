// The chart editor's Section and Note pages on the headless game: "Swap Section" with its
// redraws, the camera side and its icon, "Refresh Section" against updateSectionUI, the
// sustain stepper, and by scripted clicks "Play Here", "Copy last section" and "Clear Section"
// with the backup on disk after each; a test play the game would refuse.

#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKey.h"
#include "source/Conductor.h"
#include "source/SectionRender.h"
#include "source/Song.h"
#include "tests/source/ChartEditorPagesFixture.h"
#include "tests/support/AlertLog.h"

// Each test puts a chart in PlayState::SONG, opens the editor on it and then acts through clicks,
// keys or direct calls. The chart record, the sprites and widgets, and in several tests the backup
// on disk are compared afterwards. Edits go to lastUpdatedSection, so a test that needs another
// section moves the music and runs frames until that section is under the strum line. Records and
// arrays are shared by reference, so a handle taken before an edit shows the edit.
// PlayState::startTime, ChartingState::lastSection and Conductor::songPosition are static and
// outlive an editor.
class ChartingStateSectionUI : public ChartEditorPagesFixture {
protected:
    // The grid sprite of a section record.
    static Ref<SectionRender> renderOf(const Ref<ChartingState>& editor, const rt::Dynamic& section) {
        // Matched by the identity of the record, not its content, since two empty sections can
        // hold the same values. Empty slots in the group are skipped.
        for (const Ref<SectionRender>& sprite : *editor->sectionRenderes->members)
            if (sprite && sprite->section.sameReference(section)) return sprite;
        return nullptr;
    }
    // Looks at the state's direct members by pointer, which tells whether a replaced sprite has
    // left the state and its successor has joined it.
    static bool inState(const Ref<ChartingState>& editor, const Ref<NxBasic>& object) {
        for (const Ref<NxBasic>& member : *editor->members)
            if (member == object) return true;
        return false;
    }
};

TEST_F(ChartingStateSectionUI, SwapTradesSidesInPlaceRedrawingOncePerNote) {
    rt::Dynamic chart = handedChart("Test", 2);
    // A handle on the chart's own array: the notes pushed here land in the chart, and the checks
    // after the swap read the edited notes through it.
    const rt::Dynamic notes = chart.get("notes").at(0).get("sectionNotes");
    notes.push(note(250, 1));
    notes.push(note(500, 6, 100));
    notes.push(note(750, 4));
    chart.get("notes").at(1).get("sectionNotes").push(note(2500, 2));
    PlayState::SONG = chart;
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->lastUpdatedSection.sameReference(section(0)));
    // Counted once the editor has settled, so that the redraws of opening it stay out of the
    // difference.
    const Int redraws = editor->gridRedraws;

    showPage(editor, "Section");
    clickButton(editor, "Section", "Swap Section");
    // Lanes move by four within eight: 1 becomes 5, 6 becomes 2 and 4 wraps to 0. Times and order
    // stay as they were.
    const struct {
        Float time;
        Int lane;
    } expected[] = {{250, 5}, {500, 2}, {750, 0}};
    ASSERT_EQ(notes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes.at(i).at(0).toFloat(), expected[i].time) << i;
        EXPECT_TRUE(notes.at(i).at(1).equals(rt::Dynamic(expected[i].lane))) << i;
    }
    // The hold length travels with its note, the one that went from lane 6 to lane 2.
    EXPECT_EQ(notes.at(1).at(2).toFloat(), 100);
    EXPECT_EQ(sectionNotes(1).at(0).at(1).toInt(), 2) << "only the section under the strum line";
    EXPECT_EQ(editor->gridRedraws, redraws + 3);
    EXPECT_EQ(backupOnDisk(), chartNow());

    // With no section under the strum line nothing changes.
    editor->lastUpdatedSection = rt::Dynamic();
    const std::string before = chartNow();
    // Called directly, with no frame between clearing the section and the call, so the editor has
    // no update in which to pick a section again.
    editor->swapSection();
    EXPECT_EQ(chartNow(), before);
}

TEST_F(ChartingStateSectionUI, CameraBoxMovesTheSectionToTheOtherSide) {
    PlayState::SONG = handedChart("Test", 3);
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const rt::Dynamic first = section(0);
    ASSERT_TRUE(editor->lastUpdatedSection.sameReference(first));
    ASSERT_TRUE(first.get("mustHitSection").toBool());
    const Ref<SectionRender> sprite = renderOf(editor, first);
    ASSERT_TRUE(sprite && sprite->icon);
    // Holding the old icon keeps it alive after the editor drops it, so the new icon cannot get
    // the same address and the comparison of pointers below stays meaningful.
    const Ref<NxSprite> oldIcon = sprite->icon;
    const Float oldY = oldIcon->y;
    const Ref<NxSprite> otherIcon = renderOf(editor, section(1))->icon;

    showPage(editor, "Section");
    ASSERT_TRUE(editor->check_mustHitSection->checked);
    clickOn(editor->check_mustHitSection, 5, 5);
    EXPECT_FALSE(editor->check_mustHitSection->checked);
    EXPECT_FALSE(first.get("mustHitSection").toBool());
    ASSERT_NE(sprite->icon, oldIcon);
    EXPECT_EQ(sprite->icon->animation->get_name(), std::optional<std::string>("dad"));
    EXPECT_EQ(sprite->icon->x, -95);
    EXPECT_EQ(sprite->icon->y, oldY);
    // The height as drawn, scale times the frame's own height, so the check does not depend on the
    // size of the icon's picture.
    EXPECT_EQ(sprite->icon->scale->y * sprite->icon->frameHeight, 45);
    EXPECT_FALSE(sprite->lastUpdated);
    // Both halves matter: an old icon left in the state would be there beside the new one for the
    // same section.
    EXPECT_FALSE(inState(editor, oldIcon));
    EXPECT_TRUE(inState(editor, sprite->icon));
    EXPECT_EQ(renderOf(editor, section(1))->icon, otherIcon) << "other sections keep theirs";
    EXPECT_EQ(backupOnDisk(), chartNow());

    // And back: the player's icon.
    clickOn(editor->check_mustHitSection, 5, 5);
    EXPECT_TRUE(first.get("mustHitSection").toBool());
    EXPECT_EQ(sprite->icon->animation->get_name(), std::optional<std::string>("bf"));
    EXPECT_EQ(sprite->icon->y, oldY);

    // No section under the strum line: the trace line only.
    editor->lastUpdatedSection = rt::Dynamic();
    const std::string before = chartNow();
    const Ref<NxSprite> icon = sprite->icon;
    // The section is on the player's side again at this point, so passing false would change the
    // chart if the call reached it.
    editor->setCameraSide(false);
    EXPECT_EQ(chartNow(), before);
    EXPECT_EQ(sprite->icon, icon);
}

TEST_F(ChartingStateSectionUI, RefreshShowsTheSectionAtTheSongPosition) {
    rt::Dynamic chart = handedChart("Test", 2);
    chart.get("notes").at(1).set("altAnim", true); // section 1: opponent's, alternate
    PlayState::SONG = chart;
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const struct {
        const char* what;
        Float position;
        Bool refreshMustHit, refreshAlt, updateMustHit, updateAlt;
    } cases[] = {
        // Outside every section refresh leaves the boxes; the update sets them checked, unchecked.
        {"before every section", -5000, false, true, true, false},
        {"in section 1", 2500, false, true, false, true},
        {"in section 0", 500, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The boxes start as the opposite of what updateSectionUI falls back to, so "left alone"
        // and "set to the default" give different results outside the sections.
        editor->check_mustHitSection->set_checked(false);
        editor->check_altAnim->set_checked(true);
        Conductor::songPosition = c.position;
        editor->refreshSection();
        EXPECT_EQ(editor->check_mustHitSection->checked, c.refreshMustHit);
        EXPECT_EQ(editor->check_altAnim->checked, c.refreshAlt);
        // Set again because refreshSection has just written to the same two boxes, and
        // updateSectionUI must be judged from the same start.
        editor->check_mustHitSection->set_checked(false);
        editor->check_altAnim->set_checked(true);
        editor->updateSectionUI();
        EXPECT_EQ(editor->check_mustHitSection->checked, c.updateMustHit);
        EXPECT_EQ(editor->check_altAnim->checked, c.updateAlt);
    }
    EXPECT_FALSE(section(1).get("mustHitSection").toBool()) << "the refresh changes no chart";

    // The button: the boxes follow the section at the song position.
    setMusicTime(2500);
    // Here the song position comes from the music through the frames instead of being set by hand;
    // 2500 lies in section 1, which runs from 2000 to 4000.
    frames(2);
    // Section 1 has altAnim set, so a box left checked would pass the check below without the
    // button doing anything.
    editor->check_altAnim->set_checked(false);
    showPage(editor, "Section");
    clickButton(editor, "Section", "Refresh Section");
    EXPECT_TRUE(editor->check_altAnim->checked);
    EXPECT_EQ(editor->check_altAnim->name, "check_altAnim");
}

TEST_F(ChartingStateSectionUI, SustainStepperFollowsTheSelectedNote) {
    // The default chart: 150 beats a minute, a step of 100 ms.
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const Ref<NxUINumericStepper> stepper = editor->stepperSusLength;
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->name, "note_susLength");
    // With a step of 100 ms, 50 is half a step and the maximum of 6400 is 64 steps.
    EXPECT_EQ(stepper->step, 50);
    EXPECT_EQ(stepper->min, 0);
    EXPECT_EQ(stepper->max, 6400);
    EXPECT_EQ(stepper->decimals, 0);

    const struct {
        rt::Dynamic selected;
        Float shown;
    } cases[] = {
        {note(100, 2, 9000), 6400},
        {note(100, 2, 300), 300},
        {rt::Dynamic::array({rt::Dynamic(Float(100)), rt::Dynamic(Int(2))}), 0},
        {rt::Dynamic(), 0}, // no note: the stepper keeps what it showed
    };
    // The order counts, as one stepper serves all the cases: 9000 is held at the maximum of 6400,
    // 300 fits, a note without a length shows 0, and the last case expects the 0 left by the one
    // before it.
    for (const auto& c : cases) {
        editor->curSelectedNote = c.selected;
        editor->updateNoteUI();
        EXPECT_EQ(stepper->value, c.shown);
    }
    // A length past the maximum again: were the stepper's value written back, the note would drop
    // from 9000 to 6400.
    editor->curSelectedNote = note(100, 2, 9000);
    editor->updateNoteUI();
    EXPECT_EQ(editor->curSelectedNote.at(2).toFloat(), 9000) << "the note keeps its length";

    // "Apply Data" does nothing.
    const std::string before = chartNow();
    const Int redraws = editor->gridRedraws;
    showPage(editor, "Note");
    clickButton(editor, "Note", "Apply Data");
    EXPECT_EQ(chartNow(), before);
    // The selected note was built here and is not in the chart, so the chart's text could not show
    // a change to it. Its 9000 differs from the 6400 in the stepper, so applying the stepper would
    // be seen.
    EXPECT_EQ(editor->curSelectedNote.at(2).toFloat(), 9000);
    EXPECT_EQ(editor->gridRedraws, redraws);
}

// End to end: scripted clicks on the pages.

TEST_F(ChartingStateSectionUI, PlayHereStartsAtTheSectionUnderTheStrumLine) {
    PlayState::SONG = handedChart("Test", 6); // 2000 ms a section at 120 beats a minute
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    // A value other than the section played from, 3, so that a write by "Play Here" would show.
    ChartingState::lastSection = 1;
    // 6500 / 2000 is 3.25, so the strum line is a quarter into section 3, and play must start at
    // that section's beginning, 6000, not at the music's time.
    setMusicTime(6500);
    frames(3);
    ASSERT_TRUE(editor->lastUpdatedSection.sameReference(section(3)));
    const Float start = section(3).get("startTime").toFloat();
    EXPECT_EQ(start, 6000);

    showPage(editor, "Section");
    clickButton(editor, "Section", "Play Here");
    EXPECT_TRUE(PlayState::SONG.sameReference(ChartingState::_song));
    EXPECT_EQ(PlayState::startTime, start);
    EXPECT_EQ(ChartingState::lastSection, 1) << "unlike Enter";
    Ref<PlayState> play;
    // The change of state takes some frames. The cast gives null until the play is the current
    // state, and the limit of 20 ends the wait if it never comes.
    for (int i = 0; i < 20 && !play; ++i) {
        frame();
        play = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    }
    EXPECT_TRUE(play);
    // The start time is static and would carry over into a later test.
    PlayState::startTime = 0;
}

TEST_F(ChartingStateSectionUI, PlayHereBeforeAnySectionStartsAtZero) {
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    editor->lastUpdatedSection = rt::Dynamic();
    // A value other than zero, so that the zero below must have been written by playHere.
    PlayState::startTime = 1234;
    editor->playHere();
    EXPECT_EQ(PlayState::startTime, 0);
    EXPECT_TRUE(PlayState::SONG.sameReference(ChartingState::_song));
}

TEST_F(ChartingStateSectionUI, CopyThenClearKeepTheBackupOnDiskInStep) {
    rt::Dynamic chart = handedChart("Test", 4);
    chart.get("notes").at(0).get("sectionNotes").push(note(250, 1));
    chart.get("notes").at(0).get("sectionNotes").push(note(1500, 7, 250));
    PlayState::SONG = chart;
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    setMusicTime(2500);
    frames(3);
    ASSERT_TRUE(editor->lastUpdatedSection.sameReference(section(1)));

    showPage(editor, "Section");
    clickButton(editor, "Section", "Copy last section");
    ASSERT_EQ(sectionNotes(1).size(), 2u);
    // The first note moves by the length of a section: 250 + 2000 = 2250.
    EXPECT_EQ(sectionNotes(1).at(0).at(0).toFloat(), 2250);
    EXPECT_EQ(backupOnDisk(), chartNow());

    clickButton(editor, "Section", "Clear Section");
    EXPECT_EQ(sectionNotes(1).size(), 0u);
    // Clearing the copy leaves both notes in the section they came from.
    EXPECT_EQ(sectionNotes(0).size(), 2u);
    EXPECT_EQ(backupOnDisk(), chartNow());
}

// A chart the editor holds but the play cannot take (a hold of millions of steps) is refused
// at the test play with the reason in the alert box, which blames the editor's chart, not the
// song's file it came from; the editor stays and keeps the chart, and once the fault is put
// right Enter leads out of it again.
TEST_F(ChartingStateSectionUI, AChartThatCannotBePlayedStaysInTheEditor) {
    PlayState::SONG = Song::loadFromJson("tutorial", "tutorial");
    const std::string file = Song::fileOf(PlayState::SONG);
    // An empty name is found in any text, which would make the later check that the alert does not
    // name the file fail for the wrong reason.
    ASSERT_FALSE(file.empty());
    auto editor = enterSettled();
    ASSERT_TRUE(editor);
    const rt::Dynamic notes = ChartingState::_song.get("notes").at(0).get("sectionNotes");
    // At a step of 100 ms, for instance, this hold would make ten million pieces, far over the
    // limit of 30000.
    notes.push(rt::Dynamic::array({Float(0), Int(0), Float(1e9)}));
    // Emptied so that a refused play can be told by its staying null; the editor goes on holding
    // the chart in ChartingState::_song.
    PlayState::SONG = rt::Dynamic();
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "Play Here");
        testing::internal::CaptureStderr();
        if (byEnter) {
            press(NxKey::ENTER);
            // The key is acted on in the frames after it, while playHere does its work within the
            // call, so the frames must run before the capture ends.
            frames(2);
        } else {
            editor->playHere();
        }
        const std::string alert = testsupport::alertText(testing::internal::GetCapturedStderr());
        EXPECT_NE(alert.find("The chart cannot be played.\nChart refused: it has more than 30000 notes and "
                             "sustain pieces (in the chart being edited, not the song's file)"),
                  std::string::npos)
            << alert;
        EXPECT_EQ(alert.find(file), std::string::npos) << alert;
        EXPECT_TRUE(PlayState::SONG.isNull());
        // Gives a change of state that was wrongly asked for the time to happen before the current
        // state is checked.
        frames(3);
        EXPECT_EQ(NxG::get_state(), editor);
    }

    // Takes the long hold out of the editor's own chart through the shared array. It was pushed
    // last, so the tutorial's notes stay.
    notes.asArray().pop_back();
    press(NxKey::ENTER);
    Ref<PlayState> play;
    for (int i = 0; i < 20 && !play; ++i) {
        frame();
        play = std::dynamic_pointer_cast<PlayState>(NxG::get_state());
    }
    EXPECT_TRUE(play);
}
