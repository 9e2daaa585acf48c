// The chart editor's widget events on the headless game: steppers and check boxes of the kit,
// named as the editor's pages name them, reported to the editor's getEvent as the kit reports
// them, and the Options page's two boxes.

#include <string>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "source/Conductor.h"
#include "tests/source/ChartEditorFixture.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUINumericStepper.h"

// Drives the chart editor's event handler with hand-made widgets and reads the effect back from
// the chart, the song clock, the sounds and the backup on disk. Each test enters a fresh editor on
// a four-section chart, makes or borrows a widget, and passes it through change or click, which
// set the widget's state before the editor hears of it. The editor may then correct the value in
// the widget itself, so tests check both the widget and what it controls. The chart, the clock and
// the step-chart flag are static state shared with the game.
class WidgetEvents : public ChartEditorFixture {
protected:
    Ref<ChartingState> editor;

    // The chart must be in PlayState::SONG before the editor is entered, since the editor opens on
    // it.
    void SetUp() override {
        ChartEditorFixture::SetUp();
        PlayState::SONG = handedChart("Test", 4); // 120 beats a minute, 2000 ms a section
        editor = enterSettled();
    }
    // The step-chart flag is static, so it is cleared here too in case a test ends while it is
    // set.
    void TearDown() override {
        PlayState::isSM = false;
        editor = nullptr;
        ChartEditorFixture::TearDown();
    }

    static Ref<NxUINumericStepper> stepper(const std::string& name, Float min = 0, Float max = 999,
                                           Float step = 1) {
        auto made = make<NxUINumericStepper>(0, 0, step, 1, min, max, 2);
        made->name = name;
        return made;
    }
    // A change as the stepper reports it: the value already set, then the event.
    void change(const Ref<NxUINumericStepper>& s, Float value) {
        s->set_value(value);
        editor->getEvent(NxUINumericStepper::CHANGE_EVENT, rt::Dynamic(s), rt::Dynamic());
    }
    // The box is flipped first, so both the callback, if there is one, and the event see the new
    // state.
    void click(const Ref<NxUICheckBox>& box) {
        box->set_checked(!box->checked);
        if (box->callback) box->callback();
        editor->getEvent(NxUICheckBox::CLICK_EVENT, rt::Dynamic(box), rt::Dynamic());
    }
    static Float musicVolume() { return NxG::sound->music->get_volume(); }
};

TEST_F(WidgetEvents, TheTempoStepperSetsTheWholeTempoAndTheClockUntilTheNextFrame) {
    struct Case {
        Float set;
        Float shown, tempo;
    };
    // At or below 0, and below 1 once cut to a whole number, the tempo would be 0: one instead.
    for (const Case& c : {Case{150.7, 150.7, 150}, Case{0, 1, 1}, Case{-3, 1, 1}, Case{0.5, 1, 1}}) {
        SCOPED_TRACE(c.set);
        // The range reaches down to -10 so that the stepper's own limits do not hide the editor's
        // correction: -3 gets through and comes back as 1.
        auto bpm = stepper("song_bpm", -10, 999, 0.1);
        change(bpm, c.set);
        EXPECT_DOUBLE_EQ(bpm->value, c.shown);
        EXPECT_DOUBLE_EQ(editor->tempBpm, c.tempo);
        EXPECT_DOUBLE_EQ(Conductor::bpm, c.tempo);
        // The event alone moves the clock to 150; one frame later the chart holds 150 while the
        // clock is back at 120.
        frame();
        EXPECT_DOUBLE_EQ(ChartingState::_song.get("bpm").toFloat(), c.tempo);
        EXPECT_DOUBLE_EQ(Conductor::bpm, 120) << "the segment at the song position";
    }
}

TEST_F(WidgetEvents, MuteAndTheInstrumentalVolume) {
    auto volume = stepper("song_instvol", 0, 10, 0.1);
    change(volume, 0.5);
    EXPECT_DOUBLE_EQ(musicVolume(), 0.5);

    click(editor->check_muteInst);
    EXPECT_DOUBLE_EQ(musicVolume(), 0);
    change(volume, 0.4);
    EXPECT_DOUBLE_EQ(musicVolume(), 0.4) << "the stepper makes it audible while muted";
    click(editor->check_muteInst);
    EXPECT_FALSE(editor->check_muteInst->checked);
    EXPECT_DOUBLE_EQ(musicVolume(), 1) << "unmuting ignores the stepper";

    change(volume, 3);
    EXPECT_DOUBLE_EQ(musicVolume(), 1) << "above 1 plays at 1";
    // 0.05 lies within the stepper's 0 to 10, so the rise to 0.1 is the editor's lowest volume,
    // written back to the widget.
    change(volume, 0.05);
    EXPECT_DOUBLE_EQ(volume->value, 0.1);
    EXPECT_DOUBLE_EQ(musicVolume(), 0.1);
}

TEST_F(WidgetEvents, TheVocalVolumeOfAStepChartStaysAsItWas) {
    editor->vocals = make<NxSound>();
    auto volume = stepper("song_vocalvol", 0, 10, 0.1);
    PlayState::isSM = true;
    change(volume, 0.3);
    EXPECT_DOUBLE_EQ(editor->vocals->get_volume(), 1);
    PlayState::isSM = false;
    // The same 0.3 as before, so only the flag can account for the different result.
    change(volume, 0.3);
    EXPECT_DOUBLE_EQ(editor->vocals->get_volume(), 0.3);
    change(volume, 0);
    EXPECT_DOUBLE_EQ(volume->value, 0.1);
    EXPECT_DOUBLE_EQ(editor->vocals->get_volume(), 0.1);
}

TEST_F(WidgetEvents, TheSustainStepperActsOnTheSelectedNoteOnly) {
    sectionNotes(0).push(note(500, 2, 300));
    // The note was pushed straight into the chart, so the grid must be redrawn before its sustain
    // can be counted.
    editor->updateGrid();
    auto sustain = stepper("note_susLength", -100, 9999, 10);

    const std::string before = chartNow();
    change(sustain, 120);
    EXPECT_EQ(chartNow(), before) << "no note selected";

    editor->curSelectedNote = sectionNotes(0).at(0);
    ASSERT_EQ(editor->curRenderedSustains->length, 1);
    // Element 2 of a note is its sustain length: -20 is raised to 0, which leaves no sustain to
    // draw, and 250 brings one back.
    change(sustain, -20);
    EXPECT_DOUBLE_EQ(sustain->value, 0);
    EXPECT_DOUBLE_EQ(sectionNotes(0).at(0).at(2).toFloat(), 0);
    EXPECT_EQ(editor->curRenderedSustains->length, 0) << "the grid redrawn";
    EXPECT_EQ(backupOnDisk(), chartNow());
    change(sustain, 250);
    EXPECT_DOUBLE_EQ(sectionNotes(0).at(0).at(2).toFloat(), 250);
    EXPECT_EQ(editor->curRenderedSustains->length, 1);
}

TEST_F(WidgetEvents, TheSpeedStepperWritesTheChartAndItsBackup) {
    auto speed = stepper("song_speed", -5, 10, 0.1);
    change(speed, 2.5);
    EXPECT_DOUBLE_EQ(ChartingState::_song.get("speed").toFloat(), 2.5);
    EXPECT_EQ(backupOnDisk(), chartNow());
    change(speed, -1);
    EXPECT_DOUBLE_EQ(speed->value, 0);
    EXPECT_DOUBLE_EQ(ChartingState::_song.get("speed").toFloat(), 0);

    // Other steppers and other events change nothing.
    const std::string before = chartNow();
    // Three near misses: an unknown name with the right event, the right stepper with the wrong
    // event, and the right event from a check box.
    change(stepper("shifter"), 7);
    editor->getEvent("click_button", rt::Dynamic(speed), rt::Dynamic());
    editor->getEvent(NxUINumericStepper::CHANGE_EVENT, rt::Dynamic(make<NxUICheckBox>(0, 0, "song_speed")),
                     rt::Dynamic());
    EXPECT_EQ(chartNow(), before);
}

// At 2000 ms a section, 4500 ms falls in section 2, while curSection is still 0 because no frame
// has run.
TEST_F(WidgetEvents, AlternateAnimationActsOnTheSectionAtTheSongPosition) {
    ASSERT_EQ(editor->curSection, 0);
    // The song position moved on since the strum line's section was found.
    Conductor::songPosition = 4500;
    auto box = make<NxUICheckBox>(0, 0, "Alternate Animation");
    click(box);
    EXPECT_TRUE(section(2).get("altAnim").toBool());
    EXPECT_FALSE(section(0).get("altAnim").toBool());
    EXPECT_EQ(backupOnDisk(), chartNow());
    click(box);
    EXPECT_FALSE(section(2).get("altAnim").toBool());

    // Outside every section, and a box of another label: nothing.
    const std::string before = chartNow();
    Conductor::songPosition = -5000;
    click(box);
    // Back inside section 2, so only the label can be why the next box does nothing.
    Conductor::songPosition = 4500;
    click(make<NxUICheckBox>(0, 0, "Must hit section"));
    EXPECT_EQ(chartNow(), before);
}

TEST_F(WidgetEvents, TheOptionsPageBoxes) {
    EXPECT_FALSE(editor->check_playClaps->checked);
    EXPECT_FALSE(editor->check_muteInst->checked);
    click(editor->check_playClaps);
    EXPECT_TRUE(editor->playClaps);
    click(editor->check_playClaps);
    EXPECT_FALSE(editor->playClaps);

    // The snap box is made, checked as the default snapping, but not shown.
    ASSERT_TRUE(editor->check_snap);
    EXPECT_EQ(editor->check_snap->checked, editor->doSnapShit);
}
