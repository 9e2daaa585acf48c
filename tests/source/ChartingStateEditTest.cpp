// The chart editor's editing operations on small charts at 120 beats a minute (a section is
// 2000 ms): notes added, removed, selected and lengthened, sections copied, cleared and
// shifted, the lookups, and the backup that every change leaves in the settings file.

#include <cmath>
#include <functional>

#include "source/Conductor.h"
#include "tests/source/ChartEditorFixture.h"

class ChartingStateEditTest : public ChartEditorFixture {
protected:
    // An editor on the short instrumental: the chart's own sections and the appended one,
    // timed from the tempo event (set-up's base empties the segments; the fifth frame's
    // rebuild is done here at once).
    Ref<ChartingState> editorOn(const rt::Dynamic& chart) {
        PlayState::SONG = chart;
        auto editor = enterEditor();
        editor->rebuildTimings();
        editor->recalculateAllSectionTimes();
        return editor;
    }
};

TEST_F(ChartingStateEditTest, NotesGoIntoTheSectionOfTheirTime) {
    auto editor = editorOn(handedChart("Blip", 4));
    ASSERT_TRUE(editor);
    ASSERT_EQ(ChartingState::_song.get("notes").size(), 5u);
    ChartingState::lengthInSteps = 600; // the cursor's mapping as over a 60-second song

    // The cursor cell over section 1, the mouse in lane 3.
    editor->dummyArrow->set_y(2500);
    NxG::mouse->x = 130;
    editor->addNote();
    ASSERT_EQ(sectionNotes(1).size(), 1u);
    EXPECT_EQ(sectionNotes(1).at(0).at(0).toFloat(), 2500);
    EXPECT_EQ(sectionNotes(1).at(0).at(1).toInt(), 3);
    EXPECT_TRUE(editor->curSelectedNote.sameReference(sectionNotes(1).at(0)));
    EXPECT_EQ(backupOnDisk(), chartNow());

    // A note sprite goes to the section of its own time wherever the cursor is: the undo of a
    // deletion with the pointer elsewhere puts the note back where it was.
    editor->addNote(sprite(6100, 5, 250));
    ASSERT_EQ(sectionNotes(3).size(), 1u);
    EXPECT_EQ(sectionNotes(3).at(0).at(2).toFloat(), 250);
    EXPECT_EQ(sectionNotes(1).size(), 1u);

    // A cursor above the first section, with no sprite: nothing is added, both lines traced.
    traces.clear();
    editor->dummyArrow->set_y(-40);
    const std::string before = chartNow();
    editor->addNote();
    EXPECT_EQ(chartNow(), before);
    EXPECT_TRUE(traced("adding note with -40 from dummyArrow"));
}

TEST_F(ChartingStateEditTest, DeleteSelectAndSustain) {
    rt::Dynamic chart = handedChart("Blip", 4);
    // Two equal notes, and one filed under section 0 though its time is section 2's.
    chart.get("notes").at(1).get("sectionNotes").push(note(3000, 2, 100));
    chart.get("notes").at(1).get("sectionNotes").push(note(3000, 2, 100));
    chart.get("notes").at(1).get("sectionNotes").push(note(3000, 6, 0));
    chart.get("notes").at(0).get("sectionNotes").push(note(5000, 1, 0));
    auto editor = editorOn(chart);
    ASSERT_TRUE(editor);

    editor->deleteNote(sprite(3000, 2));
    ASSERT_EQ(sectionNotes(1).size(), 1u) << "every equal note goes";
    EXPECT_EQ(sectionNotes(1).at(0).at(1).toInt(), 6);
    EXPECT_EQ(backupOnDisk(), chartNow());
    editor->deleteNote(sprite(5000, 1));
    EXPECT_EQ(sectionNotes(0).size(), 0u) << "found by the whole-chart search";
    EXPECT_TRUE(traced("DELETED!"));

    // Selecting picks the chart's own array; without a section at the time nothing changes.
    editor->selectNote(sprite(3000, 6));
    ASSERT_TRUE(editor->curSelectedNote.sameReference(sectionNotes(1).at(0)));
    ChartingState::_song.get("notes").at(0).set("startTime", rt::Dynamic());
    editor->selectNote(sprite(100, 0));
    EXPECT_TRUE(editor->curSelectedNote.sameReference(sectionNotes(1).at(0)));

    struct Case {
        Float change, expected;
    } cases[] = {{125, 125}, {-50, 75}, {-1000, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        editor->changeNoteSustain(c.change);
        EXPECT_EQ(sectionNotes(1).at(0).at(2).toFloat(), c.expected);
        EXPECT_EQ(backupOnDisk(), chartNow());
    }
    editor->curSelectedNote = rt::Dynamic();
    editor->changeNoteSustain(100); // nothing selected: only the redraw
}

TEST_F(ChartingStateEditTest, SectionOperations) {
    rt::Dynamic chart = handedChart("Blip", 5);
    chart.get("notes").at(2).get("sectionNotes").push(note(4500, 1, 0));
    chart.get("notes").at(2).get("sectionNotes").push(note(5250.5, 6, 300));
    auto editor = editorOn(chart);
    ASSERT_TRUE(editor);
    ASSERT_EQ(Conductor::stepCrochet, 125);

    // No section under the strum line: no copy.
    editor->lastUpdatedSection = rt::Dynamic();
    editor->curSection = 3;
    const std::string before = chartNow();
    editor->copySection(1);
    EXPECT_EQ(chartNow(), before);

    editor->lastUpdatedSection = section(3);
    editor->copySection(1);
    ASSERT_EQ(sectionNotes(3).size(), 2u);
    EXPECT_EQ(sectionNotes(3).at(0).at(0).toFloat(), 6500);
    EXPECT_EQ(sectionNotes(3).at(1).at(0).toFloat(), 7250.5);
    EXPECT_EQ(sectionNotes(3).at(1).at(2).toFloat(), 300);
    EXPECT_FALSE(sectionNotes(3).at(0).sameReference(sectionNotes(2).at(0)));
    EXPECT_EQ(backupOnDisk(), chartNow());

    // Onto itself (distance 0) copies each note once; distances past the chart copy nothing.
    editor->copySection(0);
    EXPECT_EQ(sectionNotes(3).size(), 4u);
    for (Int distance : {-20, 20}) {
        editor->copySection(distance);
        EXPECT_EQ(sectionNotes(3).size(), 4u) << distance;
    }

    // The lookups: a section record, not a note.
    EXPECT_TRUE(editor->getNoteByTime(4500).sameReference(section(2)));
    EXPECT_TRUE(editor->getNoteByTime(4501).isNull());
    EXPECT_TRUE(editor->getSectionByTime(4000, true).sameReference(section(2)));
    EXPECT_EQ(editor->curSection, 2);
    EXPECT_TRUE(editor->getNotes().at(2).sameReference(sectionNotes(2)));
    EXPECT_TRUE(ChartingState::containsName("tempo", ChartingState::_song.get("eventObjects"))
                    .sameReference(ChartingState::_song.get("eventObjects").at(0)));
    EXPECT_TRUE(ChartingState::containsName("none", ChartingState::_song.get("eventObjects")).isNull());

    // Clearing: the section at the song position, then nothing outside every section.
    Conductor::songPosition = 4100;
    editor->clearSection();
    EXPECT_EQ(sectionNotes(2).size(), 0u);
    EXPECT_EQ(backupOnDisk(), chartNow());
    Conductor::songPosition = -5;
    editor->clearSection();
    EXPECT_EQ(sectionNotes(3).size(), 4u);
    editor->clearSong();
    EXPECT_EQ(sectionNotes(3).size(), 0u);
    EXPECT_EQ(backupOnDisk(), chartNow());

    traces.clear();
    editor->changeSection(99);
    EXPECT_TRUE(traced("bro wtf I AM NULL"));
    EXPECT_EQ(editor->curSection, 2);
    editor->changeSection(1, false);
    EXPECT_EQ(editor->curSection, 1);
}

TEST_F(ChartingStateEditTest, ShiftNotes) {
    struct Case {
        const char* what;
        Int measure, step, ms;
        Float currentBPM;                       // the tempo at the position (0 before any segment)
        std::vector<std::vector<Float>> notes;  // per section: times
        std::vector<std::vector<Float>> expect; // per section afterwards, the first ones
        size_t sections;                        // afterwards
    };
    const std::vector<Case> cases = {
        {"one measure", 1, 0, 0, 120, {{500, 1999.5}, {2100}}, {{}, {2500, 3999}, {4100}}, 5 + 1},
        {"before the first segment: the chart's tempo", 1, 0, 0, 0, {{500}}, {{}, {2500}}, 6},
        {"back 1 s: clamped and truncated",
         0,
         0,
         -1000,
         120,
         {{500.7}, {2500.6, 3999}},
         {{0, 1500}, {2999}},
         5},
        {"past the end", 0, 0, 1000, 120, {{}, {}, {}, {}, {11000}}, {{}, {}, {}, {}, {}, {}, {12000}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = handedChart("Blip", 4);
        // Keys the play screen's tempo map reads, and one no code knows, on section 1.
        chart.get("notes").at(1).set("lengthInSteps", Int(12));
        chart.get("notes").at(1).set("bpm", Int(90));
        chart.get("notes").at(1).set("changeBPM", true);
        chart.get("notes").at(1).set("authorsNote", "kept");
        for (size_t s = 0; s < c.notes.size(); ++s)
            for (Float time : c.notes[s]) {
                if (s >= chart.get("notes").size()) break;
                chart.get("notes").at(s).get("sectionNotes").push(note(time, 3, 0));
            }
        auto editor = editorOn(chart);
        ASSERT_TRUE(editor);
        // The open last section holds any later time: a note far past it.
        if (c.notes.size() > 4) sectionNotes(4).push(note(c.notes[4][0], 3, 0));
        editor->currentBPM = c.currentBPM;
        editor->shiftNotes(c.measure, c.step, c.ms);

        ASSERT_EQ(ChartingState::_song.get("notes").size(), c.sections);
        for (size_t s = 0; s < c.expect.size(); ++s) {
            const rt::Dynamic notes = sectionNotes(s);
            ASSERT_EQ(notes.size(), c.expect[s].size()) << "section " << s;
            for (size_t n = 0; n < c.expect[s].size(); ++n)
                EXPECT_EQ(notes.at(n).at(0).toFloat(), c.expect[s][n]) << "section " << s;
        }
        // Every note lies in the section of its time.
        for (size_t s = 0; s < c.sections; ++s)
            for (size_t n = 0; n < sectionNotes(s).size(); ++n)
                EXPECT_EQ(std::floor(sectionNotes(s).at(n).at(0).toFloat() / 2000), Float(s));
        // Section 1's keys travel with it, the times are recomputed.
        const size_t moved = c.measure == 1 ? 2 : 1;
        EXPECT_EQ(section(moved).get("lengthInSteps").toInt(), 12);
        EXPECT_EQ(section(moved).get("bpm").toInt(), 90);
        EXPECT_TRUE(section(moved).get("changeBPM").toBool());
        EXPECT_EQ(section(moved).get("authorsNote").toString(), "kept");
        EXPECT_EQ(section(moved).get("startTime").toFloat(), Float(moved) * 2000);
        EXPECT_EQ(backupOnDisk(), chartNow());
    }
}

TEST_F(ChartingStateEditTest, ShiftsThatChangeNothing) {
    struct Case {
        const char* what;
        Int measure, step, ms;
        std::function<void(ChartingState&)> setUp;
        const char* trace;
    };
    const std::vector<Case> cases = {
        {"a shift of nothing", 0, 0, 0, [](ChartingState&) {}, "shifting notes by 0 ms"},
        {"no tempo at all", 1, 0, 0,
         [](ChartingState& editor) {
             editor.currentBPM = 0;
             ChartingState::_song.set("bpm", Int(0));
         },
         "No tempo to shift the notes by"},
        {"no tempo segment", 1, 0, 0, [](ChartingState&) { TimingStruct::clearTimings(); },
         "No tempo segment to place"},
        {"a note beyond any song", 1, 0, 0, [](ChartingState&) { sectionNotes(0).push(note(1e15, 0)); },
         "nothing shifted"},
        {"measures beyond any song", 2000000000, 0, 0, [](ChartingState&) {}, "nothing shifted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = handedChart("Blip", 2);
        chart.get("notes").at(0).get("sectionNotes").push(note(500.25, 1, 0));
        auto editor = editorOn(chart);
        ASSERT_TRUE(editor);
        editor->currentBPM = 120;
        c.setUp(*editor);
        const std::string before = chartNow();
        const rt::Dynamic sections = ChartingState::_song.get("notes");
        traces.clear();
        editor->shiftNotes(c.measure, c.step, c.ms);
        EXPECT_EQ(chartNow(), before);
        EXPECT_TRUE(ChartingState::_song.get("notes").sameReference(sections));
        EXPECT_TRUE(traced(c.trace));
    }
}
