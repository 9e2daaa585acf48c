// The chart editor's Events page on the headless game: the page as built from a loaded chart,
// add, rename, select, save, move and remove frame by frame at the song positions they name,
// the tempo segments, section times and grid lines that follow (in the editor and in the
// chart it keeps), the events kept in position order, value texts that are no number (or no
// tempo) refused, typing into the page's fields end to end, and the tempo rule the editor
// shares with the game: what it keeps of a chart's tempo changes, saves and lets be typed.

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nexus/input/keyboard/NxKey.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxButton.h"
#include "platform/app/FileDialog.h"
#include "runtime/Json.h"
#include "source/Conductor.h"
#include "source/HelperFunctions.h"
#include "source/PlayableChart.h"
#include "source/Song.h"
#include "source/TempoChange.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"
#include "tests/source/ChartEditorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"

class EventsPage : public ChartEditorFixture {
protected:
    static rt::Dynamic event(const std::string& name, Float position, rt::Dynamic value,
                             const std::string& type) {
        rt::Dynamic e = rt::Dynamic::record();
        e.set("name", name);
        e.set("position", position);
        e.set("value", value);
        e.set("type", type);
        return e;
    }
    // A chart at the given tempo with these events, handed over and settled.
    Ref<ChartingState> editorWith(Float bpm, rt::Dynamic events, const std::string& title = "Test") {
        rt::Dynamic song = handedChart(title, 4);
        song.set("bpm", bpm);
        song.set("eventObjects", events);
        PlayState::SONG = song;
        return enterSettled();
    }
    // The song at a beat of one tempo, with the frame that turns it into curDecimalBeat.
    void atMs(Float ms) {
        setMusicTime(ms);
        frame();
    }

    static rt::Dynamic events() { return ChartingState::_song.get("eventObjects"); }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (size_t i = 0; i < events().size(); ++i)
            out.push_back(events().at(i).get("name").toString());
        return out;
    }
    static std::vector<std::string> listed(const Ref<ChartingState>& editor) {
        std::vector<std::string> out;
        for (const auto& item : editor->listOfEvents->list)
            out.push_back(item.label);
        return out;
    }
    static rt::Dynamic named(const std::string& name) { return ChartingState::containsName(name, events()); }

    // What the player does with the page's widgets: a pick, a text typed, a button clicked.
    static void pick(const Ref<NxUIDropDownMenu>& menu, const std::string& label) {
        menu->set_selectedLabel(label);
        menu->callback(menu->selectedId);
    }
    static void typeInto(const Ref<NxUIInputText>& field, const std::string& text) {
        field->set_text(text);
        field->callback(text, NxUIInputText::INPUT_ACTION);
    }
    void hit(const Ref<NxButton>& button) {
        button->onUp->fire();
        frame();
    }

    struct Segment {
        Float bpm, startBeat, startTime, length;
    };
    static void expectSegments(const std::vector<Segment>& expected) {
        const auto& segments = TimingStruct::AllTimings;
        ASSERT_EQ(segments.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            EXPECT_DOUBLE_EQ(segments[i]->bpm, expected[i].bpm);
            EXPECT_DOUBLE_EQ(segments[i]->startBeat, expected[i].startBeat);
            EXPECT_NEAR(segments[i]->startTime, expected[i].startTime, 1e-9);
            if (std::isinf(expected[i].length))
                EXPECT_TRUE(std::isinf(segments[i]->length));
            else
                EXPECT_NEAR(segments[i]->length, expected[i].length, 1e-9);
        }
    }
    static Float sectionStart(size_t index) { return section(index).get("startTime").toFloat(); }
    static constexpr Float kOpen = std::numeric_limits<Float>::infinity();

    // The editor's tempo map as it shows it.
    static std::vector<Segment> shownMap() {
        std::vector<Segment> shown;
        for (const auto& s : TimingStruct::AllTimings)
            shown.push_back({s->bpm, s->startBeat, s->startTime, s->length});
        return shown;
    }
    // The editor's chart saved as the Save button writes it, read back as the game reads it,
    // taken by the play screen's check and played: the game plays the map the editor showed.
    void expectSavedChartPlays(const Ref<ChartingState>& editor, const std::vector<Segment>& shown) {
        testsupport::TempDir files;
        const std::filesystem::path file = files.path() / "saved.json";
        harness.headless.answerFileDialog(app::FileDialogAnswer::chosen(file.string()));
        editor->saveLevel();
        frame();
        testsupport::waitFor([&] { return !editor->_file; }, [&] { frame(); });
        ASSERT_TRUE(std::filesystem::exists(file));

        const rt::Dynamic saved = Song::loadFromJsonRAW(testsupport::slurp(file));
        const std::optional<std::string> refused = PlayableChart::refusal(saved);
        EXPECT_FALSE(refused) << *refused;
        PlayState::SONG = saved;
        const Ref<PlayState> play = enter();
        ASSERT_TRUE(play);
        EXPECT_EQ(play->tempoMap.size(), shown.size());
        for (size_t i = 0; i < shown.size() && i < play->tempoMap.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            EXPECT_EQ(play->tempoMap[i]->startBeat, shown[i].startBeat);
            EXPECT_EQ(play->tempoMap[i]->bpm, shown[i].bpm);
            EXPECT_EQ(play->tempoMap[i]->startTime, shown[i].startTime);
        }
    }

    // The grid label of an event, by the name it was drawn with.
    static Ref<NxText> label(const Ref<ChartingState>& editor, const std::string& name) {
        for (const Ref<NxText>& text : *editor->texts->members)
            if (text && text->text.rfind(name + "\n", 0) == 0) return text;
        return nullptr;
    }
};

TEST_F(EventsPage, BuiltFromTheLoadedEventsWithTheFirstShown) {
    rt::Dynamic list = rt::Dynamic::array({event("Init BPM", 0, Int(120), "BPM Change"), rt::Dynamic(Int(7)),
                                           event("speed", 8, 2.5, "Scroll Speed Change")});
    auto editor = editorWith(120, list);

    // Loaded records become the editor's events; an entry that is no event is left out.
    ASSERT_EQ(names(), (std::vector<std::string>{"Init BPM", "speed"}));
    EXPECT_TRUE(events().at(0).isObject());
    EXPECT_EQ(listed(editor), names());
    EXPECT_EQ(editor->eventName->get_text(), "Init BPM");
    EXPECT_EQ(editor->eventValue->get_text(), "120");
    EXPECT_EQ(editor->eventPos->get_text(), "0");
    EXPECT_EQ(editor->eventType->selectedLabel, "BPM Change");
    EXPECT_EQ(editor->currentSelectedEventName, "Init BPM");
    EXPECT_EQ(editor->savedType, "BPM Change") << "what the fields show is what Save Event writes";
    EXPECT_EQ(editor->savedValue, "120");
    ASSERT_EQ(editor->Typeables.size(), 3u);
    EXPECT_EQ(editor->Typeables[0], editor->eventPos);
    EXPECT_EQ(editor->Typeables[1], editor->eventValue);
    EXPECT_EQ(editor->Typeables[2], editor->eventName);
    // Both events are labelled on the grid; the scroll change at beat 8 sits at 4 s.
    ASSERT_TRUE(label(editor, "speed"));
    EXPECT_DOUBLE_EQ(label(editor, "speed")->y, 4000);
}

TEST_F(EventsPage, AddAtTheSongsBeatSelectsTheNewEventOnce) {
    auto editor = editorWith(120, rt::Dynamic::array({tempoEvent(0, 120)}));
    atMs(2125); // beat 4.25 at 120 beats a minute
    ASSERT_DOUBLE_EQ(editor->curDecimalBeat, 4.25);
    hit(editor->addEventButton);

    const rt::Dynamic added = named("New Event 4.25");
    ASSERT_FALSE(added.isNull());
    EXPECT_DOUBLE_EQ(added.get("position").toFloat(), 4.25);
    EXPECT_TRUE(added.get("value").isString()) << "the chart's tempo as text";
    EXPECT_EQ(added.get("value").toString(), "120");
    EXPECT_EQ(added.get("type").toString(), "BPM Change");
    EXPECT_EQ(editor->eventName->get_text(), "New Event 4.25");
    EXPECT_EQ(editor->eventValue->get_text(), "120");
    EXPECT_EQ(editor->eventPos->get_text(), "4.25");
    EXPECT_EQ(editor->currentSelectedEventName, "New Event 4.25");
    EXPECT_EQ(editor->savedType, "BPM Change");
    EXPECT_EQ(editor->savedValue, "120");
    EXPECT_EQ(editor->listOfEvents->selectedLabel, "New Event 4.25");
    EXPECT_EQ(listed(editor), (std::vector<std::string>{"tempo", "New Event 4.25"}));
    expectSegments({{120, 0, 0, 2.125}, {120, 4.25, 2.125, kOpen}});
    EXPECT_TRUE(traced("BPM CHANGES:"));
    EXPECT_EQ(backupOnDisk(), chartNow());

    const std::string once = chartNow();
    hit(editor->addEventButton);
    EXPECT_EQ(chartNow(), once);
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(EventsPage, RenamingChangesTheChartPerKeystrokeWhileTheListKeepsTheOldName) {
    auto editor = editorWith(120, rt::Dynamic::array({event("tempo", 0, Int(120), "BPM Change"),
                                                      event("speed", 8, Int(2), "Scroll Speed Change")}));
    for (const char* typed : {"t", "te", "ten"}) {
        typeInto(editor->eventName, typed);
        EXPECT_EQ(names().front(), typed);
        EXPECT_EQ(backupOnDisk(), chartNow());
    }
    EXPECT_EQ(listed(editor).front(), "tempo");
    EXPECT_EQ(editor->listOfEvents->selectedLabel, "tempo");

    // "Remove Event" looks for the list's label, which no event carries any more.
    const std::string before = chartNow();
    hit(editor->removeEventButton);
    EXPECT_EQ(chartNow(), before);
    EXPECT_TRUE(traced("lets see if we can remove tempo"));
    EXPECT_FALSE(traced("yeah we can remove it it"));

    // A name another event carries is refused; the panel keeps the one it had.
    typeInto(editor->eventName, "speed");
    EXPECT_EQ(names(), (std::vector<std::string>{"ten", "speed"}));
    EXPECT_EQ(editor->currentSelectedEventName, "ten");

    // A save refreshes the list.
    typeInto(editor->eventValue, "120");
    pick(editor->eventType, "BPM Change");
    hit(editor->saveEventButton);
    EXPECT_EQ(listed(editor), (std::vector<std::string>{"ten", "speed"}));
}

// Save Event writes what the fields show: the picked event as it stands, or as edited since.
// A type and value edited for one event and left unsaved do not follow the pick to another.
TEST_F(EventsPage, SaveWritesWhatTheFieldsShow) {
    auto editor = editorWith(120, rt::Dynamic::array({event("tempo", 0, Int(120), "BPM Change"),
                                                      event("speed", 8, Int(2), "Scroll Speed Change")}));
    // The first event, shown as the page opens, saved with a new value: still a tempo change.
    typeInto(editor->eventValue, "6000");
    hit(editor->saveEventButton);
    EXPECT_EQ(named("tempo").get("type").toString(), "BPM Change");
    EXPECT_DOUBLE_EQ(named("tempo").get("value").toFloat(), 120) << "a tempo out of range is refused";
    typeInto(editor->eventValue, "150");
    hit(editor->saveEventButton);
    EXPECT_EQ(named("tempo").get("type").toString(), "BPM Change");
    EXPECT_DOUBLE_EQ(named("tempo").get("value").toFloat(), 150);
    EXPECT_DOUBLE_EQ(TimingStruct::AllTimings.at(0)->bpm, 150);

    // An edit left unsaved, then another event picked: the fields show it, and Save keeps it so.
    pick(editor->eventType, "BPM Change");
    typeInto(editor->eventValue, "90");
    pick(editor->listOfEvents, "speed");
    EXPECT_EQ(editor->eventValue->get_text(), "2") << "selecting shows the event";
    EXPECT_EQ(editor->eventType->selectedLabel, "Scroll Speed Change");
    hit(editor->saveEventButton);
    EXPECT_EQ(named("speed").get("type").toString(), "Scroll Speed Change");
    EXPECT_DOUBLE_EQ(named("speed").get("value").toFloat(), 2);
    EXPECT_EQ(TimingStruct::AllTimings.size(), 1u) << "no tempo change was made of it";

    // An add shows the new event; a remove shows the first one left.
    atMs(2000);
    hit(editor->addEventButton);
    EXPECT_EQ(editor->savedType, "BPM Change");
    EXPECT_EQ(editor->savedValue, "120");
    pick(editor->listOfEvents, "speed");
    hit(editor->removeEventButton);
    EXPECT_EQ(editor->savedType, "BPM Change");
    EXPECT_EQ(editor->savedValue, "150");
    EXPECT_EQ(editor->currentSelectedEventName, "tempo");
    EXPECT_EQ(backupOnDisk(), chartNow());
}

TEST_F(EventsPage, ATempoChangeSavedAtBeat8FollowsTheInitialTempo) {
    auto editor = editorWith(150, rt::Dynamic::array({event("Init BPM", 0, Int(150), "BPM Change")}));
    atMs(3200); // beat 8 at 150 beats a minute
    hit(editor->addEventButton);
    typeInto(editor->eventValue, "180");
    hit(editor->saveEventButton);

    EXPECT_DOUBLE_EQ(named("New Event 8").get("value").toFloat(), 180);
    expectSegments({{150, 0, 0, 3.2}, {180, 8, 3.2, kOpen}});
    EXPECT_NEAR(sectionStart(2), 3200, 1e-6);
    EXPECT_NEAR(sectionStart(3), 3200 + 4 / 3.0 * 1000, 1e-6);
    EXPECT_EQ(backupOnDisk(), chartNow());
}

// Each save, add and remove leaves the events in position order, so the segments keep their
// lengths positive and the sections their times.
TEST_F(EventsPage, EditsKeepTheEventsInPositionOrder) {
    auto editor = editorWith(150, rt::Dynamic::array({event("Init BPM", 0, Int(150), "BPM Change"),
                                                      event("faster", 8, Int(180), "BPM Change")}));
    expectSegments({{150, 0, 0, 3.2}, {180, 8, 3.2, kOpen}});

    // "Init BPM" saved unchanged stays where it was.
    pick(editor->listOfEvents, "Init BPM");
    pick(editor->eventType, "BPM Change");
    typeInto(editor->eventValue, "150");
    hit(editor->saveEventButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Init BPM", "faster"}));
    expectSegments({{150, 0, 0, 3.2}, {180, 8, 3.2, kOpen}});

    // A change added at beat 4, before the one at 8, then given its own tempo.
    atMs(1600);
    hit(editor->addEventButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Init BPM", "New Event 4", "faster"}));
    EXPECT_EQ(listed(editor), names());
    for (const auto& segment : TimingStruct::AllTimings)
        EXPECT_GT(segment->length, 0);
    EXPECT_NEAR(sectionStart(2), 3200, 1e-6);
    typeInto(editor->eventValue, "120");
    hit(editor->saveEventButton);
    expectSegments({{150, 0, 0, 1.6}, {120, 4, 1.6, 2}, {180, 8, 3.6, kOpen}});
    EXPECT_NEAR(sectionStart(1), 1600, 1e-6);
    EXPECT_NEAR(sectionStart(2), 3600, 1e-6);

    // Equal positions keep their order: a second change at beat 4 goes after the first.
    pick(editor->listOfEvents, "faster");
    atMs(1600);
    hit(editor->updatePosButton);
    typeInto(editor->eventValue, "180");
    hit(editor->saveEventButton);
    EXPECT_EQ(names(), (std::vector<std::string>{"Init BPM", "New Event 4", "faster"}));
    EXPECT_EQ(backupOnDisk(), chartNow());
}

TEST_F(EventsPage, ValueTextsThatAreNoNumberOrNoTempoAreRefused) {
    struct Case {
        const char* text;
        const char* type;
        bool saved;
        Float stored;
    };
    const Case cases[] = {
        {"abc", "BPM Change", false, 0},
        {"", "BPM Change", false, 0},
        {"1e400", "BPM Change", false, 0},
        {"12abc", "BPM Change", false, 0},
        {"0", "BPM Change", false, 0},
        {"-5", "BPM Change", false, 0},
        {"0.0001", "BPM Change", false, 0}, // 0 once rounded
        {"5e6", "Scroll Speed Change", false, 0},
        {"140.12345", "BPM Change", true, 140.123},
        {" 1e2 ", "BPM Change", true, 100},
        {"0", "Scroll Speed Change", true, 0},
    };
    auto editor = editorWith(150, rt::Dynamic::array({event("Init BPM", 0, Int(150), "BPM Change"),
                                                      event("faster", 8, Int(180), "BPM Change")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.text + "\" for " + c.type);
        pick(editor->listOfEvents, "faster");
        pick(editor->eventType, c.type);
        typeInto(editor->eventValue, c.text);
        const std::string chart = chartNow();
        const std::string backup = backupOnDisk();
        std::vector<std::pair<Float, Float>> segments;
        for (const auto& segment : TimingStruct::AllTimings)
            segments.emplace_back(segment->bpm, segment->length);
        traces.clear();
        hit(editor->saveEventButton);
        if (c.saved) {
            EXPECT_DOUBLE_EQ(named("faster").get("value").toFloat(), c.stored);
            EXPECT_EQ(backupOnDisk(), chartNow());
            continue;
        }
        EXPECT_EQ(chartNow(), chart);
        EXPECT_EQ(backupOnDisk(), backup);
        EXPECT_EQ(editor->eventValue->get_text(), c.text);
        EXPECT_EQ(listed(editor), names());
        EXPECT_EQ(editor->listOfEvents->selectedLabel, "faster");
        ASSERT_TRUE(editor->notice);
        EXPECT_TRUE(editor->notice->visible);
        EXPECT_FALSE(traced("yeah we can save it"));
        std::vector<std::pair<Float, Float>> after;
        for (const auto& segment : TimingStruct::AllTimings)
            after.emplace_back(segment->bpm, segment->length);
        EXPECT_EQ(after, segments);
    }
    typeInto(editor->eventValue, "abc");
    hit(editor->saveEventButton);
    EXPECT_TRUE(traced("Event value must be a number"));
}

TEST_F(EventsPage, UpdatePosMovesTheEventAndItsLineAtOnce) {
    auto editor = editorWith(120, rt::Dynamic::array({event("tempo", 0, Int(120), "BPM Change"),
                                                      event("speed", 8, Int(2), "Scroll Speed Change")}));
    ASSERT_TRUE(label(editor, "speed"));
    EXPECT_DOUBLE_EQ(label(editor, "speed")->y, 4000);
    pick(editor->listOfEvents, "speed");
    atMs(3000); // beat 6
    hit(editor->updatePosButton);
    EXPECT_DOUBLE_EQ(named("speed").get("position").toFloat(), 6);
    EXPECT_DOUBLE_EQ(editor->currentEventPosition, 6);
    EXPECT_EQ(editor->eventPos->get_text(), "6");
    EXPECT_EQ(backupOnDisk(), chartNow());
    ASSERT_TRUE(label(editor, "speed"));
    EXPECT_DOUBLE_EQ(label(editor, "speed")->y, 3000);

    // Without an event of the panel's name, nothing moves.
    editor->currentSelectedEventName = "gone";
    const std::string before = chartNow();
    atMs(1000);
    hit(editor->updatePosButton);
    EXPECT_EQ(chartNow(), before);
}

// Two changes (beat 8 to 200 BPM, beat 16 to 60), the one at 8 moved to beat 24: the map the
// editor shows follows at once, the events are put in position order, and the chart it keeps
// plays the same map.
TEST_F(EventsPage, UpdatePosOnATempoChangeRebuildsTheMapTheEditorShowsAndTheChartItKeeps) {
    auto editor = editorWith(120, rt::Dynamic::array({event("Init BPM", 0, Int(120), "BPM Change"),
                                                      event("faster", 8, Int(200), "BPM Change"),
                                                      event("slower", 16, Int(60), "BPM Change")}));
    expectSegments({{120, 0, 0, 4}, {200, 8, 4, 2.4}, {60, 16, 6.4, kOpen}});
    pick(editor->listOfEvents, "faster");
    atMs(14400); // beat 24
    ASSERT_DOUBLE_EQ(editor->curDecimalBeat, 24);
    hit(editor->updatePosButton);

    const std::vector<Segment> moved = {{120, 0, 0, 8}, {60, 16, 8, 8}, {200, 24, 16, kOpen}};
    expectSegments(moved);
    EXPECT_EQ(names(), (std::vector<std::string>{"Init BPM", "slower", "faster"}));
    EXPECT_EQ(listed(editor), names());
    EXPECT_EQ(editor->listOfEvents->selectedLabel, "faster");
    EXPECT_NEAR(sectionStart(2), 4000, 1e-6);
    EXPECT_NEAR(sectionStart(3), 6000, 1e-6) << "beat 12, still at 120 BPM";
    ASSERT_TRUE(label(editor, "faster"));
    EXPECT_DOUBLE_EQ(label(editor, "faster")->y, 16000);
    atMs(5000); // beat 10, at 120 BPM now
    EXPECT_DOUBLE_EQ(editor->curDecimalBeat, 10);
    EXPECT_EQ(Conductor::bpm, 120);

    const rt::Dynamic kept = rt::Json::parse(backupOnDisk()).get("song");
    const std::vector<Ref<TimingStruct>> plays = TempoMap::segments(kept);
    ASSERT_EQ(plays.size(), moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        SCOPED_TRACE("kept segment " + std::to_string(i));
        EXPECT_DOUBLE_EQ(plays[i]->bpm, moved[i].bpm);
        EXPECT_DOUBLE_EQ(plays[i]->startBeat, moved[i].startBeat);
        EXPECT_NEAR(plays[i]->startTime, moved[i].startTime, 1e-9);
    }
}

TEST_F(EventsPage, RemovingTheOnlyEventLeavesTheChartsTempoAtBeat0) {
    auto editor = editorWith(120, rt::Dynamic::array({event("tempo", 4, Int(90), "BPM Change")}));
    hit(editor->removeEventButton);
    ASSERT_EQ(names(), (std::vector<std::string>{"Init BPM"}));
    const rt::Dynamic init = events().at(0);
    EXPECT_DOUBLE_EQ(init.get("position").toFloat(), 0);
    EXPECT_DOUBLE_EQ(init.get("value").toFloat(), 120);
    EXPECT_EQ(init.get("type").toString(), "BPM Change");
    EXPECT_EQ(listed(editor), (std::vector<std::string>{"Init BPM"}));
    EXPECT_EQ(editor->eventName->get_text(), "Init BPM");
    EXPECT_EQ(editor->eventValue->get_text(), "120");
    expectSegments({{120, 0, 0, kOpen}});
    EXPECT_NEAR(sectionStart(1), 2000, 1e-6);
    EXPECT_EQ(backupOnDisk(), chartNow());
}

// Typing into the page's value field with the mouse and keys: the editor's note and sustain
// keys stand aside, and the saved event reaches the settings file in position order.
TEST_F(EventsPage, TypingAValueEndToEnd) {
    auto editor = editorWith(120, rt::Dynamic::array({event("tempo", 0, Int(120), "BPM Change"),
                                                      event("speed", 8, Int(2), "Scroll Speed Change")}));
    sectionNotes(0).push(note(500, 2, 100));
    editor->curSelectedNote = sectionNotes(0).at(0);
    editor->updateGrid();
    atMs(2000); // beat 4
    hit(editor->addEventButton);

    const Ref<NxUIInputText> field = editor->eventValue;
    click(field->x + 5, field->y + 5);
    ASSERT_TRUE(field->hasFocus);
    field->set_text("");
    const std::string before = chartNow();
    const auto type = [&](char c, int code) {
        const double at = next();
        harness.headless.keyDown(at, code);
        harness.headless.textInput(at, std::string(1, c));
        harness.headless.keyUp(at + kFrame, code);
        frames(2);
    };
    type('1', NxKey::ONE);
    type('e', NxKey::E);
    EXPECT_EQ(field->get_text(), "1e");
    EXPECT_EQ(editor->savedValue, "1e");
    EXPECT_EQ(chartNow(), before) << "no note added, no sustain changed";
    EXPECT_DOUBLE_EQ(editor->curSelectedNote.at(2).toFloat(), 100);
    type('2', NxKey::TWO);
    press(NxKey::ENTER);
    frames(2);

    hit(editor->saveEventButton);
    const rt::Dynamic onDisk = rt::Json::parse(backupOnDisk()).get("song").get("eventObjects");
    ASSERT_EQ(onDisk.size(), 3u);
    EXPECT_EQ(onDisk.at(0).get("name").toString(), "tempo");
    EXPECT_EQ(onDisk.at(1).get("name").toString(), "New Event 4");
    EXPECT_DOUBLE_EQ(onDisk.at(1).get("value").toFloat(), 100);
    EXPECT_EQ(onDisk.at(2).get("name").toString(), "speed");
    EXPECT_EQ(sectionNotes(0).size(), 1u);
}

// A chart with odd tempo events, opened in the editor and saved as the Save button writes it,
// then read back and played as the game does: the game takes the saved chart and plays the
// tempo map the editor showed. An event the game would not play is left out of the editor,
// and the notice says so.
TEST_F(EventsPage, ASavedChartPlaysTheTempoMapTheEditorShowed) {
    const rt::Dynamic none; // null
    const std::optional<rt::Dynamic> missing;
    // A tempo change of these fields; a field of nullopt is not in the record.
    const auto change = [](const std::string& name, std::optional<rt::Dynamic> position,
                           std::optional<rt::Dynamic> value) {
        rt::Dynamic e = rt::Dynamic::record();
        e.set("name", name);
        if (position) e.set("position", *position);
        if (value) e.set("value", *value);
        e.set("type", "BPM Change");
        return e;
    };
    const rt::Dynamic init = event("Init BPM", 0, Int(120), "BPM Change");
    const rt::Dynamic faster = event("faster", 8, Int(200), "BPM Change");
    struct Case {
        const char* what;
        std::vector<rt::Dynamic> events;
        bool leftOut;
    };
    const std::vector<Case> cases = {
        {"a position that is a word", {init, change("drop", rt::Dynamic("x"), rt::Dynamic(Int(75)))}, true},
        {"a null position: beat 0", {init, change("drop", none, rt::Dynamic(Int(75)))}, false},
        {"no position: beat 0", {init, change("drop", missing, rt::Dynamic(Int(75)))}, false},
        {"a negative position", {init, change("drop", rt::Dynamic(Int(-4)), rt::Dynamic(Int(75)))}, true},
        {"a position in text", {init, change("drop", rt::Dynamic("8"), rt::Dynamic(Int(75)))}, false},
        {"a tempo that is a word",
         {init, faster, change("drop", rt::Dynamic(Int(12)), rt::Dynamic("fast"))},
         true},
        {"a tempo in text", {init, change("drop", rt::Dynamic(Int(8)), rt::Dynamic("150"))}, false},
        {"a tempo text with more after the number",
         {init, change("drop", rt::Dynamic(Int(8)), rt::Dynamic("150abc"))},
         true},
        {"no tempo", {init, faster, change("drop", rt::Dynamic(Int(12)), missing)}, true},
        {"a tempo of 0.5", {init, faster, change("drop", rt::Dynamic(Int(12)), rt::Dynamic(0.5))}, true},
        {"a tempo of 6000",
         {init, faster, change("drop", rt::Dynamic(Int(12)), rt::Dynamic(Int(6000)))},
         true},
        {"a denormal tempo", {init, change("drop", rt::Dynamic(Int(8)), rt::Dynamic(4.94e-324))}, true},
        {"out of beat order",
         {change("slower", rt::Dynamic(Int(16)), rt::Dynamic(Int(60))), init, faster},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "Blip" lays out no grid of its own: the rows open quickly.
        auto editor =
            editorWith(120, rt::Dynamic::array(rt::Array(c.events.begin(), c.events.end())), "Blip");
        ASSERT_TRUE(editor);
        const std::vector<Segment> shown = shownMap();
        ASSERT_FALSE(shown.empty());
        const bool noticed =
            editor->notice && editor->notice->visible &&
            editor->notice->text.rfind("Left out of the editor: the tempo change \"drop\"", 0) == 0;
        EXPECT_EQ(noticed, c.leftOut) << (editor->notice ? editor->notice->text : "no notice");
        expectSavedChartPlays(editor, shown);
    }
}

// A chart whose third section changes the tempo to the value of each row (its sections are the
// map: its only event is the starting tempo), opened in the editor, which shows the map the
// game reads from the chart it was handed; a change the game would refuse is left out with the
// notice saying which and why, and the saved chart plays the map the editor showed.
TEST_F(EventsPage, ASectionsTempoChangeTheGameWouldRefuseIsLeftOutAndTheSavedChartPlaysAsShown) {
    struct Case {
        rt::Dynamic bpm;
        const char* why; // the notice's reason; none where the change is kept
    };
    const std::vector<Case> cases = {
        {rt::Dynamic("1,5"), "its tempo 1,5 is not a number from 1 to 5000"},
        {rt::Dynamic("150x"), "its tempo 150x is not a number from 1 to 5000"},
        {rt::Dynamic(true), "its tempo true is not a number from 1 to 5000"},
        {rt::Dynamic(Int(6000)), "its tempo 6000 is not a number from 1 to 5000"},
        {rt::Dynamic("fast"), "its tempo fast is not a number from 1 to 5000"},
        {rt::Dynamic(0.5), "its tempo 0.5 is not a number from 1 to 5000"},
        {rt::Dynamic("150"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm.toString());
        rt::Dynamic song = handedChart("Blip", 4);
        song.get("notes").at(2).set("changeBPM", true);
        song.get("notes").at(2).set("bpm", c.bpm);
        const std::vector<Ref<TimingStruct>> read = TempoMap::segments(song);
        PlayState::SONG = song;
        auto editor = enterSettled();
        ASSERT_TRUE(editor);

        const std::vector<Segment> shown = shownMap();
        ASSERT_EQ(shown.size(), read.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].bpm, read[i]->bpm) << i;
            EXPECT_EQ(shown[i].startBeat, read[i]->startBeat) << i;
        }
        EXPECT_EQ(shown.back().bpm, c.why ? 120 : 150);
        if (c.why) {
            ASSERT_TRUE(editor->notice && editor->notice->visible);
            EXPECT_EQ(editor->notice->text,
                      std::string("Left out of the editor: the tempo change of section 2: ") + c.why +
                          ", so the game would refuse the chart");
        } else {
            EXPECT_FALSE(editor->notice && editor->notice->visible) << editor->notice->text;
        }
        expectSavedChartPlays(editor, shown);
    }
}

// Of what the editor leaves out as it opens a chart, events and sections alike, the notice names
// the first and counts the rest, and the log names each.
TEST_F(EventsPage, TheNoticeNamesTheFirstChangeLeftOutAndTheLogNamesAll) {
    rt::Dynamic song = handedChart("Blip", 4);
    song.get("eventObjects").push(event("drop", -4, Int(75), "BPM Change"));
    for (const auto& [index, bpm] :
         {std::pair<size_t, rt::Dynamic>{1, rt::Dynamic("1,5")}, {3, rt::Dynamic()}}) {
        song.get("notes").at(index).set("changeBPM", Int(1));
        song.get("notes").at(index).set("bpm", bpm);
    }
    PlayState::SONG = song;
    auto editor = enterSettled();
    ASSERT_TRUE(editor && editor->notice);
    EXPECT_EQ(editor->notice->text,
              "Left out of the editor: the tempo change \"drop\": its position -4 is not a "
              "beat from 0 up, so the game would refuse the chart (and 2 more: the log "
              "names them)");
    for (const char* line : {"the tempo change of section 1: its tempo 1,5 is not a number from 1 to 5000",
                             "the tempo change of section 3: its tempo none is not a number from 1 to 5000"})
        EXPECT_TRUE(traced(line)) << line;
    EXPECT_FALSE(PlayableChart::editorRefusal(ChartingState::_song));
}

// Tempos typed at Save Event against the play screen's check on a chart holding the typed text:
// the editor keeps a tempo exactly when the check takes it, and otherwise says why and keeps
// the event as it was.
TEST_F(EventsPage, ATypedTempoIsKeptExactlyWhenThePlayScreensCheckTakesIt) {
    const char* const typed[] = {"120",    "1",   "5000",      "0.5",    "0",         "-5",
                                 "6000",   "x",   "",          "1e-320", "120.0004",  " 1e2 ",
                                 "0.9996", "5e3", "5000.0004", "150abc", "4999.9996", "1e400"};
    auto editor = editorWith(150, rt::Dynamic::array({event("Init BPM", 0, Int(150), "BPM Change"),
                                                      event("faster", 8, Int(180), "BPM Change"),
                                                      event("early", -4, Int(2), "Scroll Speed Change")}));
    for (const char* text : typed) {
        SCOPED_TRACE(std::string("typed \"") + text + "\"");
        rt::Dynamic holding = handedChart("Test", 4);
        holding.set("bpm", Int(150));
        holding.set("eventObjects",
                    rt::Dynamic::array({event("Init BPM", 0, Int(150), "BPM Change"),
                                        event("faster", 8, rt::Dynamic(text), "BPM Change")}));
        const bool checkTakesIt = !PlayableChart::refusal(holding);

        named("faster").set("value", Int(180));
        editor->eventsChanged();
        if (editor->notice) editor->notice->set_visible(false);
        pick(editor->listOfEvents, "faster");
        pick(editor->eventType, "BPM Change");
        typeInto(editor->eventValue, text);
        hit(editor->saveEventButton);

        const rt::Dynamic value = named("faster").get("value");
        const bool kept = !value.equals(rt::Dynamic(Int(180)));
        EXPECT_EQ(kept, checkTakesIt) << "saved as " << value.toString();
        if (kept) {
            EXPECT_EQ(value.toFloat(), HelperFunctions::truncateFloat(*TempoChange::number(text), 3));
            EXPECT_FALSE(PlayableChart::editorRefusal(ChartingState::_song));
            EXPECT_EQ(TimingStruct::AllTimings.back()->bpm, value.toFloat());
        } else {
            ASSERT_TRUE(editor->notice);
            EXPECT_TRUE(editor->notice->visible);
            EXPECT_EQ(editor->notice->text.rfind("A tempo must be a number from 1 to 5000: \"", 0), 0u)
                << editor->notice->text;
            EXPECT_EQ(TimingStruct::AllTimings.back()->bpm, 180);
        }
    }

    // A good tempo at a beat before 0 is refused too: the event stays a speed change.
    pick(editor->listOfEvents, "early");
    pick(editor->eventType, "BPM Change");
    typeInto(editor->eventValue, "120");
    hit(editor->saveEventButton);
    EXPECT_EQ(named("early").get("type").toString(), "Scroll Speed Change");
    ASSERT_TRUE(editor->notice);
    EXPECT_EQ(
        editor->notice->text,
        "A tempo change must stand at a beat from 0 up: this one's position -4 is not, so the event stays "
        "as it was");
}
