// The chart editor entered as the play screen enters it, on the headless game: the chart it
// picks, the length and grid it lays out for a generated instrumental, the sections it
// appends, the notes, bars and lines of the grid, and the charts that once broke it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/text/NxText.h"
#include "runtime/TextPieces.h"
#include "source/ChartSetup.h"
#include "source/HealthIcon.h"
#include "source/SectionRender.h"
#include "tests/source/ChartEditorFixture.h"
#include "ui/NxUITabMenu.h"

class ChartingStateTest : public ChartEditorFixture {
protected:
    // The chart as the play screen hands it over, its sections bare of the step count and the
    // alternate-animation flag, which the editor must fill in itself.
    static rt::Dynamic handedChart(const std::string& title, size_t sections = 1) {
        rt::Dynamic song = ChartEditorFixture::handedChart(title, sections);
        for (size_t i = 0; i < sections; ++i) {
            song.get("notes").at(i).asRecord().remove("lengthInSteps");
            song.get("notes").at(i).asRecord().remove("altAnim");
        }
        return song;
    }
};

TEST_F(ChartingStateTest, DefaultChartOverASixtySecondInstrumental) {
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    const rt::Dynamic song = ChartingState::_song;
    EXPECT_EQ(song.get("song").toString(), "Test");
    EXPECT_EQ(song.get("chartVersion").toString(), "2");
    ASSERT_EQ(song.get("eventObjects").size(), 1u);
    const rt::Dynamic init = song.get("eventObjects").at(0);
    EXPECT_EQ(init.get("name").toString(), "Init BPM");
    EXPECT_EQ(init.get("position").toFloat(), 0);
    EXPECT_EQ(init.get("value").toFloat(), 150);
    editor->rebuildTimings();
    EXPECT_EQ(TimingStruct::AllTimings.size(), 1u);

    ASSERT_TRUE(NxG::sound->music);
    EXPECT_EQ(NxG::sound->music->get_length(), 60000);
    EXPECT_FALSE(NxG::sound->music->get_playing());
    EXPECT_DOUBLE_EQ(NxG::sound->music->get_volume(), 0.6);
    EXPECT_EQ(ChartingState::lengthInBeats, 150);
    EXPECT_EQ(ChartingState::lengthInSteps, 600);
    EXPECT_TRUE(traced("TARGET 60000"));
    EXPECT_EQ(editor->sectionRenderes->length, 2014);
    EXPECT_EQ(editor->height, 1288320);
    EXPECT_EQ(editor->gridBlackLine->height, 1288320);
    EXPECT_EQ(song.get("notes").size(), 2014u);

    // Each sprite stands for its section record itself, and its icon sits beside it.
    const Ref<SectionRender> last = (*editor->sectionRenderes->members)[2013];
    EXPECT_TRUE(last->section.sameReference(song.get("notes").at(2013)));
    EXPECT_EQ(last->y, 1288320);
    ASSERT_TRUE(last->icon);
    EXPECT_EQ(last->icon->x, -95);
    EXPECT_EQ(last->icon->scale->y * last->icon->frameHeight, 45);

    EXPECT_EQ(editor->UI_box->get_selected_tab_id(), "Assets");
    EXPECT_EQ(editor->UI_options->get_selected_tab_id(), "Events");
}

TEST_F(ChartingStateTest, InstrumentalShorterThanABeatLaysOutNoGrid) {
    PlayState::SONG = handedChart("Blip");
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(ChartingState::lengthInSteps, 0);
    EXPECT_TRUE(traced("TARGET NaN") || traced("TARGET nan"));
    EXPECT_EQ(editor->sectionRenderes->length, 0);
    EXPECT_EQ(editor->height, 0);
    EXPECT_EQ(ChartingState::_song.get("notes").size(), 2u) << "the handed section and the appended one";
}

TEST_F(ChartingStateTest, ChartIsHandedOverNotCopied) {
    rt::Dynamic chart = handedChart("Test", 3);
    chart.set("authorsNote", "kept");
    chart.get("notes").at(0).get("sectionNotes").push(note(500, 1, 0));
    PlayState::SONG = chart;
    auto editor = enterEditor();
    ASSERT_TRUE(editor);

    EXPECT_TRUE(ChartingState::_song.sameReference(PlayState::SONG));
    ChartingState::_song.set("speed", Float(2.5));
    EXPECT_EQ(PlayState::SONG.get("speed").toFloat(), 2.5);
    EXPECT_EQ(PlayState::SONG.get("chartVersion").toString(), "2");
    EXPECT_EQ(PlayState::SONG.get("authorsNote").toString(), "kept");

    // The grid's sprite and the chart share the section; the drawn note is the chart's.
    const Ref<SectionRender> first = (*editor->sectionRenderes->members)[0];
    first->section.set("mustHitSection", false);
    EXPECT_FALSE(PlayState::SONG.get("notes").at(0).get("mustHitSection").toBool());
    ASSERT_EQ(editor->curRenderedNotes->length, 1);
    EXPECT_EQ((*editor->curRenderedNotes->members)[0]->strumTime, 500);
}

TEST_F(ChartingStateTest, EveryEntryAppendsOneSectionAndResumesTheLastOne) {
    PlayState::SONG = handedChart("Test");
    enterEditor();
    const size_t first = PlayState::SONG.get("notes").size();
    EXPECT_EQ(first, 2014u);

    ChartingState::lastSection = 7; // as a test play leaves it
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->curSection, 7);
    EXPECT_EQ(PlayState::SONG.get("notes").size(), first + 1);
}

TEST_F(ChartingStateTest, GridNotesBarsAndLines) {
    PlayState::SONG = handedChart("Test", 2);
    rt::Dynamic notes = PlayState::SONG.get("notes").at(0).get("sectionNotes");
    notes.push(note(1500, 6, 0));
    notes.push(note(2000, 1, 1));
    notes.push(note(3000, 2, 500));
    // A tempo event before the start, which the game would refuse, and a speed change at beat 8.
    rt::Dynamic early = tempoEvent(-4, 120);
    early.set("name", "early");
    PlayState::SONG.get("eventObjects").push(early);
    rt::Dynamic speed = tempoEvent(8, 2);
    speed.set("name", "speed");
    speed.set("type", "Scroll Speed Change");
    PlayState::SONG.get("eventObjects").push(speed);
    auto editor = enterEditor();
    ASSERT_TRUE(editor);

    editor->zoomFactor = 0.5;
    editor->updateGrid();
    ASSERT_EQ(editor->curRenderedNotes->length, 3);
    const Ref<Note> lane6 = (*editor->curRenderedNotes->members)[0];
    EXPECT_EQ(lane6->x, 240);
    EXPECT_EQ(lane6->y, 750);
    EXPECT_EQ(lane6->rawNoteData, 6);
    EXPECT_EQ(lane6->noteData, 2);
    EXPECT_EQ(lane6->width, 40);
    EXPECT_FALSE(lane6->noteCharterObject);

    // A 1 ms bar is drawn, and a zoom change leaves it as it was; longer bars follow the zoom.
    const Ref<Note> tiny = (*editor->curRenderedNotes->members)[1];
    const Ref<Note> held = (*editor->curRenderedNotes->members)[2];
    ASSERT_TRUE(tiny->noteCharterObject);
    ASSERT_TRUE(held->noteCharterObject);
    EXPECT_EQ(editor->curRenderedSustains->length, 2);
    const Float tinyY = tiny->noteCharterObject->y, tinyHeight = tiny->noteCharterObject->height;
    EXPECT_EQ(held->noteCharterObject->height, 250);
    editor->zoomFactor = 2;
    editor->resizeEverything();
    EXPECT_EQ(tiny->noteCharterObject->y, tinyY);
    EXPECT_EQ(tiny->noteCharterObject->height, tinyHeight);
    EXPECT_EQ(held->y, 6000);
    EXPECT_EQ(held->noteCharterObject->y, 6040);
    EXPECT_EQ(held->noteCharterObject->height, 1000);

    // A redraw after an edit reuses the sprites of the notes that did not change, and moves
    // the sprite of a note that only moved; a note of another direction gets a new one.
    notes.at(1).setAt(0, Float(2100));
    notes.at(2).setAt(1, Int(3));
    editor->updateGrid();
    EXPECT_EQ((*editor->curRenderedNotes->members)[0], lane6);
    EXPECT_EQ((*editor->curRenderedNotes->members)[1], tiny);
    EXPECT_EQ(tiny->strumTime, 2100);
    EXPECT_EQ(tiny->y, 4200);
    EXPECT_NE((*editor->curRenderedNotes->members)[2], held);

    // The event before the song's start is left out, and the notice says so; lines and labels
    // follow the zoom.
    ASSERT_TRUE(editor->notice);
    EXPECT_EQ(editor->notice->text,
              "Left out of the editor: the tempo change \"early\": its position -4 is not "
              "a beat from 0 up, so the game would refuse the chart");
    editor->rebuildTimings();
    editor->regenerateLines();
    ASSERT_EQ(editor->texts->length, 2);
    EXPECT_EQ((*editor->texts->members)[0]->y, 0);
    EXPECT_EQ((*editor->texts->members)[0]->text, "tempo\nBPM Change\n120");
    EXPECT_EQ((*editor->texts->members)[1]->y, 8000);
    EXPECT_EQ(editor->lines->length, 2 + editor->sectionRenderes->length);
}

TEST_F(ChartingStateTest, ChartsThatOnceBrokeTheEditor) {
    struct Case {
        const char* what;
        std::function<void(rt::Dynamic&)> change;
        Int sprites;
        Bool music;
        const char* trace;
    };
    const std::vector<Case> cases = {
        {"no tempo event at all",
         [](rt::Dynamic& song) {
             rt::Dynamic speed = tempoEvent(0, 2);
             speed.set("type", "Scroll Speed Change");
             song.set("eventObjects", rt::Dynamic::array({speed}));
         },
         2014, true, "timed at the chart's bpm"},
        {"first tempo event at beat 8: the chart's tempo before it",
         [](rt::Dynamic& song) { song.set("eventObjects", rt::Dynamic::array({tempoEvent(8, 120)})); }, 2014,
         true, "LENGTH IN BEATS 120 |"},
        {"a silent chart with a note at 10^12 ms",
         [](rt::Dynamic& song) {
             song.set("song", "No Such Song");
             song.get("notes").at(0).get("sectionNotes").push(note(1e12, 0, 0));
         },
         ChartSetup::MAX_SECTIONS, false, "The grid stops at 20000 sections"},
        {"a title leading out of the songs", [](rt::Dynamic& song) { song.set("song", "../x"); }, 1923, false,
         "not a song folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        traces.clear();
        rt::Dynamic song = handedChart("Test");
        c.change(song);
        PlayState::SONG = song;
        auto editor = enterEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->sectionRenderes->length, c.sprites);
        EXPECT_EQ(NxG::sound->music != nullptr, c.music);
        EXPECT_FALSE(editor->vocals);
        EXPECT_TRUE(traced(c.trace));
    }
}

TEST_F(ChartingStateTest, AutosaveKeepsTheWholeChartInTheStore) {
    PlayState::SONG = handedChart("Blip");
    auto editor = enterEditor();
    ASSERT_TRUE(editor);
    ChartingState::_song.get("notes").at(0).get("sectionNotes").push(note(750, 3, 0));
    editor->autosaveSong();
    const std::optional<std::string> stored = rt::TextPieces::textOf(NxG::save->data.get("autosave"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find('\n'), std::string::npos);
    const rt::Dynamic back = Song::parseJSONshit(*stored);
    EXPECT_EQ(back.get("song").toString(), "Blip");
    EXPECT_EQ(back.get("notes").at(0).get("sectionNotes").at(0).at(0).toFloat(), 750);
    EXPECT_EQ(back.get("notes").size(), 1u) << "the handed section, not the one the editor appended";
}
