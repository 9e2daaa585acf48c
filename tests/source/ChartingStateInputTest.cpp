// The chart editor's input loop frame by frame on a 60-second song at 120 beats a minute:
// snapped wheel scrolling (and onto each line's own beat at tempos of no binary fraction of a
// second) and zoom, the snap keys and Shift, the lane keys at the strum line,
// the delayed tempo rebuild, hit sounds and the pauses that reset them.

#include <cmath>
#include <functional>
#include <string>

#include "nexus/NxCamera.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxButton.h"
#include "source/Conductor.h"
#include "tests/source/ChartEditorFixture.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUITabMenu.h"

class ChartingStateInputTest : public ChartEditorFixture {
protected:
    Ref<ChartingState> settledOn(const rt::Dynamic& chart) {
        PlayState::SONG = chart;
        return enterSettled();
    }
    // The music paused at ms; the song clock follows in a frame, the strum line (timed from
    // the last frame's beat) in the next.
    void at(Float ms) {
        setMusicTime(ms);
        frames(2);
    }
};

TEST_F(ChartingStateInputTest, WheelScrollsBySnapAndZooms) {
    auto editor = settledOn(handedChart("Test", 4));
    ASSERT_TRUE(editor);
    at(1000);
    ASSERT_DOUBLE_EQ(editor->curDecimalBeat, 2.0);
    EXPECT_EQ(editor->bpmTxt->text, "1 / 60\nCur Section: 0\nCurBPM: 120\nCurBeat: 2\nZoom: 1");
    wheel(-1);
    EXPECT_DOUBLE_EQ(NxG::sound->music->get_time(), 1125) << "a turn down: beat 2.25";
    EXPECT_TRUE(traced("SNAP - 16 INCREASE - 0.25 - GO TO BEAT 2.25"));
    at(1000);
    wheel(3); // only the sign counts
    EXPECT_EQ(NxG::sound->music->get_time(), 875) << "a turn up: beat 1.75";
    at(1100);
    wheel(1);
    EXPECT_EQ(NxG::sound->music->get_time(), 1000) << "between two lines, a turn up: the line above";

    // Without snapping the wheel moves nothing.
    editor->defaultSnap = false;
    at(1000);
    wheel(-1);
    EXPECT_EQ(NxG::sound->music->get_time(), 1000);

    // With Control it zooms, within 0.1 and 2.
    struct Case {
        Float from;
        double turn;
        Float expected;
    } cases[] = {{1, 1, 1.02}, {0.11, -1, 0.1}, {0.1, -1, 0.1}, {1.99, 1, 2}, {2, 1, 2}};
    keyDown(NxKey::CONTROL);
    frame();
    for (const Case& c : cases) {
        editor->zoomFactor = c.from;
        wheel(c.turn);
        EXPECT_NEAR(editor->zoomFactor, c.expected, 1e-12) << c.from;
        EXPECT_EQ(NxG::sound->music->get_time(), 1000);
    }
    keyUp(NxKey::CONTROL);
    frame();
    // The notes and lines follow the zoom.
    EXPECT_EQ(editor->strumLine->y, 2000);
}

// A chart changing from 120 to 240 BPM at beat 8 (4 s, section 2): a turn of the wheel onto
// the change's line, from either side, lands on it, and the editor reads the new section and
// tempo there.
TEST_F(ChartingStateInputTest, TheWheelLandsOnATempoChangesLine) {
    rt::Dynamic chart = handedChart("Test", 8);
    chart.get("eventObjects").push(tempoEvent(8, 240));
    auto editor = settledOn(chart);
    ASSERT_TRUE(editor);
    struct Case {
        const char* from;
        Float at;
        double turn;
    };
    for (const Case& c : {Case{"beat 8.25 (240 BPM), a turn up", 4062.5, 1},
                          Case{"beat 7.75 (120 BPM), a turn down", 3875, -1}}) {
        SCOPED_TRACE(c.from);
        at(c.at);
        wheel(c.turn);
        frames(2);
        EXPECT_EQ(NxG::sound->music->get_time(), 4000);
        EXPECT_EQ(editor->curDecimalBeat, 8);
        EXPECT_EQ(editor->curSection, 2);
        EXPECT_EQ(editor->bpmTxt->text, "4 / 60\nCur Section: 2\nCurBPM: 240\nCurBeat: 8\nZoom: 1");
    }
    // A hair past a line (a time read back from the music), a turn up still moves a line up.
    at(4000.0001);
    wheel(1);
    frames(2);
    EXPECT_EQ(NxG::sound->music->get_time(), 3875);
}

// Charts at tempos whose beats are no binary fraction of a second, each going to 1.5 times its
// tempo at beat 16 (section 4): the wheel at 1/16 goes down line by line to beat 20 and back up
// to 0. Every turn lands on the line's own beat, exactly, at the time the tempo map gives that
// beat; the editor reads the beat, its section and its tempo there, and Update Pos stores and
// shows the line's beat (not 1.7500000000000002 or 7.7499999999999991).
TEST_F(ChartingStateInputTest, TheWheelLandsOnEachLinesOwnBeatAtAnyTempo) {
    const auto event = [](const std::string& name, Float position, Float value, const std::string& type) {
        rt::Dynamic e = tempoEvent(position, value);
        e.set("name", name);
        e.set("type", type);
        return e;
    };
    // A quarter beat as the editor's texts show it.
    const auto shown = [](int line) {
        static const char* const fractions[] = {"", ".25", ".5", ".75"};
        return std::to_string(line / 4) + fractions[line % 4];
    };
    struct Case {
        Float bpm;
        const char *before, *after; // CurBPM before and from beat 16
    };
    for (const Case& c : {Case{100, "100", "150"}, Case{175, "175", "262.5"}, Case{185, "185", "277.5"}}) {
        SCOPED_TRACE(std::string(c.before) + " BPM");
        rt::Dynamic chart = handedChart("Test", 8);
        chart.set("bpm", c.bpm);
        chart.set("eventObjects", rt::Dynamic::array({event("Init BPM", 0, c.bpm, "BPM Change"),
                                                      event("faster", 16, c.bpm * 1.5, "BPM Change"),
                                                      event("speed", 0, 1, "Scroll Speed Change")}));
        auto editor = settledOn(chart);
        ASSERT_TRUE(editor);
        editor->currentSelectedEventName = "speed";
        at(0);
        const auto msOf = [&](Float beat) {
            return beat < 16 ? beat * 60000 / c.bpm
                             : 16 * 60000 / c.bpm + (beat - 16) * 60000 / (c.bpm * 1.5);
        };
        const auto expectOnLine = [&](int line) {
            const Float beat = line / 4.0;
            EXPECT_EQ(editor->curDecimalBeat, beat) << rt::Dynamic(editor->curDecimalBeat).toString();
            EXPECT_NEAR(NxG::sound->music->get_time(), msOf(beat), 1e-6);
            frame(); // the status text follows a frame later
            const std::string status = "\nCur Section: " + std::to_string(line / 16) +
                                       "\nCurBPM: " + (beat < 16 ? c.before : c.after) +
                                       "\nCurBeat: " + shown(line) + "\n";
            EXPECT_NE(editor->bpmTxt->text.find(status), std::string::npos) << editor->bpmTxt->text;
        };
        for (int line = 1; line <= 80; ++line) {
            SCOPED_TRACE("down to line " + std::to_string(line));
            wheel(-1);
            expectOnLine(line);
            editor->updatePosButton->onUp->fire();
            const rt::Dynamic moved =
                ChartingState::containsName("speed", ChartingState::_song.get("eventObjects"));
            EXPECT_EQ(moved.get("position").toFloat(), line / 4.0) << moved.get("position").toString();
            EXPECT_EQ(editor->eventPos->get_text(), shown(line));
        }
        for (int line = 79; line >= 0; --line) {
            SCOPED_TRACE("up to line " + std::to_string(line));
            wheel(1);
            expectOnLine(line);
        }
    }
}

TEST_F(ChartingStateInputTest, SnapKeysAndShift) {
    auto editor = settledOn(handedChart("Test", 4));
    ASSERT_TRUE(editor);
    struct Case {
        Int from;
        int key;
        Int expected;
    } cases[] = {{64, NxKey::RIGHT, 64}, {4, NxKey::LEFT, 4}, {32, NxKey::LEFT, 16}, {16, NxKey::RIGHT, 32}};
    for (const Case& c : cases) {
        editor->snap = c.from;
        press(c.key);
        frames(2);
        EXPECT_EQ(editor->snap, c.expected) << c.from;
    }

    // Shift inverts snapping while held; the options box shows it; the text a frame later.
    editor->snap = 16;
    editor->check_snap = make<NxUICheckBox>(0, 0, "Snap to grid");
    frame();
    EXPECT_TRUE(editor->doSnapShit);
    EXPECT_TRUE(editor->check_snap->checked);
    keyDown(NxKey::SHIFT);
    frame();
    EXPECT_FALSE(editor->doSnapShit);
    EXPECT_FALSE(editor->check_snap->checked);
    frame();
    EXPECT_EQ(editor->snapText->text,
              "Snap: 1/16 (Snap Disabled, Shift to renable.)\nAdd Notes: 1-8 (or click)\nZoom: 1");
    keyUp(NxKey::SHIFT);
    frame();
    EXPECT_TRUE(editor->doSnapShit);
    EXPECT_TRUE(editor->check_snap->checked);
}

TEST_F(ChartingStateInputTest, TabCyclesTheFirstThreeTabsInDisplayOrder) {
    auto editor = settledOn(handedChart("Test", 4));
    ASSERT_TRUE(editor);
    struct Case {
        Int from;
        bool shift;
        Int expected;
    } cases[] = {{0, false, 1}, {2, false, 0}, {3, false, 0}, {0, true, 2}, {3, true, 2}, {1, true, 0}};
    for (const Case& c : cases) {
        editor->UI_box->set_selected_tab(c.from);
        if (c.shift) keyDown(NxKey::SHIFT);
        press(NxKey::TAB);
        frames(2);
        if (c.shift) keyUp(NxKey::SHIFT);
        frame();
        EXPECT_EQ(editor->UI_box->selected_tab, c.expected) << c.from << (c.shift ? " with Shift" : "");
    }
}

TEST_F(ChartingStateInputTest, WAndSMoveThePosition) {
    auto editor = settledOn(handedChart("Test", 4));
    ASSERT_TRUE(editor);
    ASSERT_EQ(Conductor::stepCrochet, 125);
    struct Case {
        const char* what;
        int key;
        bool shift;
        int heldFrames;
        Float moved;
    };
    const std::vector<Case> cases = {
        {"Shift and W: two steps back", NxKey::W, true, 1, -250},
        {"Shift and S: two steps on, once however long held", NxKey::S, true, 5, 250},
        {"S held: 700 ms a second", NxKey::S, false, 12, 700 * 12 / 120.0},
        {"W held", NxKey::W, false, 12, -700 * 12 / 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at(5000);
        if (c.shift) keyDown(NxKey::SHIFT);
        keyDown(c.key);
        frames(c.heldFrames);
        keyUp(c.key);
        if (c.shift) keyUp(NxKey::SHIFT);
        frames(2);
        EXPECT_NEAR(NxG::sound->music->get_time(), 5000 + c.moved, 1e-6);
        EXPECT_FALSE(NxG::sound->music->get_playing());
    }
}

TEST_F(ChartingStateInputTest, LaneKeysAtTheStrumLine) {
    rt::Dynamic chart = handedChart("Test", 4);
    chart.get("notes").at(0).get("sectionNotes").push(note(1000, 4));
    auto editor = settledOn(chart);
    ASSERT_TRUE(editor);
    at(1000);
    ASSERT_EQ(editor->strumLine->y, 1000);

    // 5 removes the lane-4 note under the strum line and adds nothing; with 1 pressed too,
    // nothing is added in lane 0 either.
    keyDown(NxKey::ONE);
    keyDown(NxKey::FIVE);
    frame();
    keyUp(NxKey::ONE);
    keyUp(NxKey::FIVE);
    frame();
    EXPECT_EQ(sectionNotes(0).size(), 0u);
    EXPECT_EQ(editor->curRenderedNotes->length, 0);
    EXPECT_TRUE(traced("deelte note"));
    EXPECT_EQ(backupOnDisk(), chartNow());

    // With no note there it adds one at the song position.
    press(NxKey::FIVE);
    frames(2);
    ASSERT_EQ(sectionNotes(0).size(), 1u);
    EXPECT_EQ(sectionNotes(0).at(0).at(0).toFloat(), 1000);
    EXPECT_EQ(sectionNotes(0).at(0).at(1).toInt(), 4);
    EXPECT_EQ(backupOnDisk(), chartNow());
}

// Under "Snap: 1/16" a lane key puts its note on the nearest quarter beat (125 ms at 120
// beats a minute), wherever playback stands; with Shift held, snapping is off and the note
// goes at the song position.
TEST_F(ChartingStateInputTest, LaneKeysSnapUnderTheSnap) {
    const struct {
        Float position;
        bool shift;
        Float time;
    } cases[] = {{37.8, false, 0},    {557.2, false, 500},  {3019.1, false, 3000},
                 {3070, false, 3125}, {557.2, true, 557.2}, {1000, false, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto editor = settledOn(handedChart("Test", 4));
        ASSERT_TRUE(editor);
        at(c.position);
        if (c.shift) keyDown(NxKey::SHIFT);
        frame();
        press(NxKey::THREE);
        frames(2);
        if (c.shift) keyUp(NxKey::SHIFT);
        frame();
        const rt::Dynamic section = editor->getSectionByTime(c.time);
        ASSERT_FALSE(section.isNull());
        const rt::Dynamic notes = section.get("sectionNotes");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_DOUBLE_EQ(notes.at(0).at(0).toFloat(), c.time);
        EXPECT_EQ(notes.at(0).at(1).toInt(), 2);
    }
}

// A click adds its note in the cursor cell under the mouse (a tenth of a cell a step at snap
// 16, one pixel a millisecond at zoom 1), also when the mouse moved in the click's own frame,
// and the note is drawn in that cell; every note in view is drawn.
TEST_F(ChartingStateInputTest, AClickAddsInTheCellClickedAndNotesInViewAreDrawn) {
    for (const Float zoom : {1.0, 0.5}) {
        SCOPED_TRACE(zoom);
        rt::Dynamic chart = handedChart("Test", 4);
        for (const Float time : {2000.0, 2500.0, 3000.0, 3500.0})
            chart.get("notes").at(1).get("sectionNotes").push(note(time, 1));
        auto editor = settledOn(chart);
        ASSERT_TRUE(editor);
        editor->zoomFactor = zoom;
        editor->resizeEverything();
        editor->updateGrid();
        at(2040);
        frame();
        // The view is the screen around the strum line; what of the grid lies in it is drawn.
        const Float top = NxG::camera->scroll->y, bottom = top + NxG::height;
        size_t inView = 0;
        for (const Ref<Note>& drawn : editor->curRenderedNotes->near(top, bottom)) {
            if (drawn->y + drawn->height < top || drawn->y > bottom) continue;
            ++inView;
            EXPECT_TRUE(drawn->visible && drawn->exists && drawn->alpha > 0) << drawn->strumTime;
        }
        EXPECT_EQ(inView, zoom == 1 ? 1u : 2u) << "the notes within half a screen of the line";

        // Moved and pressed in one frame, four cursor cells and a bit below the strum line.
        const double screenX = 130 - NxG::camera->scroll->x;
        const double screenY = editor->strumLine->y + 43 - NxG::camera->scroll->y;
        const double when = next();
        harness.headless.mouseMove(when, screenX, screenY);
        harness.headless.mouseDown(when, app::MouseButton::Left, screenX, screenY);
        harness.headless.mouseUp(when + kFrame, app::MouseButton::Left, screenX, screenY);
        frames(2);
        const Float cellY = std::floor((editor->strumLine->y + 43) / 10) * 10;
        ASSERT_TRUE(editor->curSelectedNote.isArray());
        EXPECT_DOUBLE_EQ(editor->curSelectedNote.at(0).toFloat(), cellY / zoom);
        EXPECT_EQ(editor->curSelectedNote.at(1).toInt(), 3);
        bool drawnThere = false;
        for (const Ref<Note>& drawn : editor->curRenderedNotes->near(cellY, cellY))
            drawnThere = drawnThere || (drawn->y == cellY && drawn->x == 120);
        EXPECT_TRUE(drawnThere) << "drawn in the cell clicked";
    }
}

TEST_F(ChartingStateInputTest, TempoRebuiltOnceOnTheFifthFrame) {
    PlayState::SONG = handedChart("Test", 4);
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    const size_t afterCreate = tracedCount("RECALCULATING SECTION TIMES");
    frames(3);
    EXPECT_TRUE(TimingStruct::AllTimings.empty()) << "the base set-up emptied them";
    EXPECT_EQ(editor->updateFrame, 4);
    frame();
    EXPECT_EQ(TimingStruct::AllTimings.size(), 1u);
    EXPECT_EQ(tracedCount("RECALCULATING SECTION TIMES"), afterCreate + 1);
    frames(10);
    EXPECT_EQ(editor->updateFrame, 5);
    EXPECT_EQ(tracedCount("RECALCULATING SECTION TIMES"), afterCreate + 1);
}

// A chart changing from 120 to 240 BPM at section 2 (beat 8, 4 s), said on the section or as
// events: the editor's grid times, its tempo and its step and beat counts follow the one map,
// as the play screen's do.
TEST_F(ChartingStateInputTest, StepsBeatsAndSectionTimesFollowTheChartsTempoMap) {
    struct Case {
        const char* what;
        bool section, event;
    };
    for (const Case& c : {Case{"the section's change", true, false}, Case{"the events", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = handedChart("Test", 8);
        if (c.section) {
            chart.get("notes").at(2).set("changeBPM", true);
            chart.get("notes").at(2).set("bpm", Float(240));
        }
        if (c.event) chart.get("eventObjects").push(tempoEvent(8, 240));
        auto editor = settledOn(chart);
        ASSERT_TRUE(editor);
        EXPECT_EQ(section(3).get("startTime").toFloat(), 5000) << "a section of 240 BPM after the change";
        struct Reading {
            Float at;
            Int step, beat;
            Float bpm;
        };
        for (const Reading& r :
             {Reading{3950, 31, 7, 120}, Reading{5030, 48, 12, 240}, Reading{6030, 64, 16, 240}}) {
            at(r.at);
            EXPECT_EQ(editor->curStep, r.step) << "at " << r.at << " ms";
            EXPECT_EQ(editor->curBeat, r.beat) << "at " << r.at << " ms";
            EXPECT_EQ(Conductor::bpm, r.bpm) << "at " << r.at << " ms";
        }
    }
}

TEST_F(ChartingStateInputTest, HitSoundsOnceANoteUntilEveryPause) {
    struct Case {
        const char* what;
        std::function<void()> pause;
    };
    const std::vector<Case> cases = {
        {"Space",
         [this] {
             press(NxKey::SPACE);
             frames(2);
         }},
        {"the wheel", [this] { wheel(-1); }},
        {"W held",
         [this] {
             keyDown(NxKey::W);
             frames(3);
             keyUp(NxKey::W);
             frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = handedChart("Test", 4);
        chart.get("notes").at(0).get("sectionNotes").push(note(100, 0));
        chart.get("notes").at(0).get("sectionNotes").push(note(100, 5));
        chart.get("notes").at(0).get("sectionNotes").push(note(400, 2));
        auto editor = settledOn(chart);
        ASSERT_TRUE(editor);
        editor->playClaps = true;
        at(0);
        press(NxKey::SPACE);
        frame();
        ASSERT_TRUE(NxG::sound->music->get_playing());
        EXPECT_EQ(runCountingSnaps(250), 2) << "once for each note at 100 ms";
        EXPECT_EQ(editor->claps.size(), 2u);
        c.pause();
        EXPECT_FALSE(NxG::sound->music->get_playing());
        EXPECT_TRUE(editor->claps.empty());
    }
}
