// The chart editor's set-up: statics and fields, the default chart, create, the sections it
// appends, and the reflection block (the tab pages and widget events have files of their own).
//
// Sections: statics, construction, create, sections, reflection.

#include "source/ChartingState.h"

#include <cmath>
#include <limits>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/Conductor.h"
#include "source/Event.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/SectionRender.h"
#include "source/TimingStruct.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

namespace {
// No finite song time lies past this end, so a new section stays open until its real end is worked
// out.
constexpr Float kOpenSection = std::numeric_limits<Float>::infinity();

rt::Dynamic editorDefaultChart() {
    rt::Dynamic song = rt::Dynamic::record();
    song.set("song", "Test");
    song.set("notes", rt::Dynamic::array());
    // Empty, so create() adds an "Init BPM" event at position 0 that takes the bpm set below, 150.
    song.set("eventObjects", rt::Dynamic::array());
    song.set("bpm", Int(150));
    song.set("needsVoices", true);
    song.set("player1", "bf");
    song.set("player2", "dad");
    song.set("gfVersion", "gf");
    song.set("noteStyle", "normal");
    song.set("stage", "stage");
    song.set("speed", Int(1));
    song.set("validScore", false);
    // Set here, so the version check in create() only ever fills in a chart that was handed over
    // without one.
    song.set("chartVersion", ChartingState::latestChartVersion);
    return song;
}

// A section record with the chart's tempo; the caller gives its side, flags and start.
rt::Dynamic editorSectionRecord(Float startTime, Int lengthInSteps, Bool mustHitSection, Bool altAnim) {
    rt::Dynamic section = rt::Dynamic::record();
    section.set("startTime", startTime);
    section.set("endTime", kOpenSection);
    section.set("lengthInSteps", lengthInSteps);
    // The tempo is copied when the record is made: _song must already hold the chart, and a later
    // change of its bpm does not reach this section.
    section.set("bpm", ChartingState::_song.get("bpm"));
    section.set("changeBPM", false);
    section.set("mustHitSection", mustHitSection);
    section.set("sectionNotes", rt::Dynamic::array());
    section.set("typeOfSection", Int(0));
    section.set("altAnim", altAnim);
    return section;
}

// The chart's section list, made when it is missing: a chart without one has no sections to
// keep, and every step of the editor appends to it.
rt::Dynamic editorSectionList() {
    // The list returned is the chart's own, not a copy, so whatever a caller appends becomes part
    // of the chart.
    rt::Dynamic notes = ChartingState::_song.get("notes");
    if (notes.isArray()) return notes;
    if (!notes.isNull())
        TRACE("The chart's \"notes\" is a ", notes.kindName(), ", not a list; it starts empty");
    notes = rt::Dynamic::array();
    // Without this the new list would belong to the caller alone: its sections would be missing
    // from the chart, and the next call would start another empty list.
    ChartingState::_song.set("notes", notes);
    return notes;
}
} // namespace

// ---- statics ----

WeakRef<ChartingState> ChartingState::instance;
// Keeps the last editor's chart after that editor is gone; create() compares it with
// PlayState::SONG to tell a return from the test play.
rt::Dynamic ChartingState::_song;
Float ChartingState::lengthInSteps = 0;
Float ChartingState::lengthInBeats = 0;
Int ChartingState::lastSection = 0;
Ref<HealthIcon> ChartingState::leftIcon;
Ref<HealthIcon> ChartingState::rightIcon;
std::string ChartingState::latestChartVersion = "2";

// ---- construction ----

void ChartingState::construct(Ref<TransitionData> transIn, Ref<TransitionData> transOut) {
    MusicBeatState::construct(std::move(transIn), std::move(transOut));
}

void ChartingState::destroy() {
    // Goes first, while the save dialog and the notice timer it has to settle are still held by
    // this state.
    endSaving();
    // These records hold references to note sprites and bare pointers to chart arrays and bars, so
    // they are dropped before the base class tears the screen down.
    renderedNotes.clear();
    renderedSections.clear();
    spareNotes.clear();
    spareSections.clear();
    renderedLook.reset();
    autosaveCache = rt::JsonCache();
    // create() never adds this group to the screen's members, so it is destroyed by hand; it is
    // null when the state goes before create() has run.
    if (noticeLayer) noticeLayer->destroy();
    MusicBeatState::destroy();
}

// ---- create ----

void ChartingState::create() {
    // Back from its own test play, the play screen holds the very chart the editor handed it
    // (_song is still the last editor's); any other way in starts at the beginning.
    if (!PlayState::SONG.isRecord() || !PlayState::SONG.sameReference(_song)) lastSection = 0;
    curSection = lastSection;
    if (NxG::mouse) NxG::mouse->set_visible(true);
    instance = selfAs<ChartingState>();

    // Before anything that may show a notice (the Events page leaves out what the game would
    // not play).
    noticeLayer = make<NxGroup>();
    // Each divisor is the snap over 4: at snap 16 a 40-pixel cell is divided by 4, into steps of
    // 10 pixels.
    deezNuts = {{4, 1}, {8, 2}, {16, 4}, {32, 8}, {64, 16}};
    sectionRenderes = make<ChartGridLayer<SectionRender>>();
    lines = make<ChartGridLayer<NxSprite>>();
    texts = make<NxTypedGroup<NxText>>();
    // The segments are static and would otherwise still be those of the previous song; they are
    // filled again by rebuildTimings() further down.
    TimingStruct::clearTimings();

    // Replaced only here, because the lastSection test at the top needs the previous editor's
    // chart. A handed-over record is shared, so edits show in PlayState::SONG too; a default chart
    // is not stored there.
    _song = PlayState::SONG.isRecord() ? PlayState::SONG : editorDefaultChart();
    forgetGridSectionsOutside(_song);

    addGrid(1);
    if (!_song.has("chartVersion")) _song.set("chartVersion", "2");

    snapText = make<NxText>(60, 10, 0, std::string(), 14);
    snapText->scrollFactor->set(0, 0);
    curRenderedNotes = make<ChartGridLayer<Note>>();
    curRenderedSustains = make<ChartGridLayer<NxSprite>>();
    if (NxG::save) NxG::save->bind(std::string("tuvolo"), std::string("corvane"));
    tempBpm = _song.get("bpm").toFloat();

    // Runs for every chart, also one that has sections already. It needs no tempo segment, which
    // matters because none exists yet, and its start of 0 is provisional until
    // recalculateAllSectionTimes().
    addSection();
    // Must come before songLengthMs() below, which measures the instrumental when there is one.
    loadSong(_song.get("song").toString());
    Conductor::changeBPM(_song.get("bpm").toFloat());
    Conductor::mapBPMChanges(_song);

    leftIcon = make<HealthIcon>(_song.get("player1").toString());
    rightIcon = make<HealthIcon>(_song.get("player2").toString());

    const rt::Dynamic events = _song.get("eventObjects");
    // Tempo segments come from "BPM Change" events, so a chart without events would have none and
    // newSection() would return null. An event list with entries is left as it is, even if none of
    // them sets a tempo.
    if (events.isNull() || (events.isArray() && events.size() == 0)) {
        rt::Dynamic init = rt::Dynamic::array();
        init.push(rt::Dynamic(make<Event>("Init BPM", 0, _song.get("bpm"), "BPM Change")));
        _song.set("eventObjects", init);
    }
    rebuildTimings();
    recalculateAllSectionTimes();

    // The song's length in beats, the scan bounded to SCAN_BEATS.
    const Float songLength = songLengthMs();
    TRACE("Song length in MS: ", songLength);
    const ChartSetup::Length scan = ChartSetup::lengthInBeats(songLength, _song.get("bpm").toFloat());
    if (scan.usedChartBpm)
        TRACE("No tempo segment holds some beats of the song; they are timed at the chart's bpm of ",
              _song.get("bpm").toFloat(), " from beat 0");
    lengthInBeats = scan.beats;
    // Four steps a beat: 300 beats give 1200 steps, and the trace below then reports (1200 + 16) /
    // 16 = 76 sections.
    lengthInSteps = lengthInBeats * 4;
    TRACE("LENGTH IN STEPS ", lengthInSteps, " | LENGTH IN BEATS ", lengthInBeats,
          " | SECTIONS: ", std::floor((lengthInSteps + 16) / 16));

    const Float targetY = getYfromStrum(songLength);
    TRACE("TARGET ", targetY);
    buildSectionSprites(targetY);

    TRACE(height);
    // Has to follow buildSectionSprites(), which sets the height used for this bar. Half the
    // grid's width is the border between the two sides' lanes.
    gridBlackLine = make<NxSprite>(gridBG->width / 2, 0);
    makeBar(gridBlackLine, 2, height, NxColor(0xFF000000u));

    leftIcon->setGraphicSize(0, 45);
    rightIcon->setGraphicSize(0, 45);
    add(leftIcon);
    add(rightIcon);
    leftIcon->setPosition(0, -100);
    rightIcon->setPosition(gridBG->width / 2, -100);
    leftIcon->scrollFactor->set(0, 0);
    rightIcon->scrollFactor->set(0, 0);

    bpmTxt = make<NxText>(1000, 50, 0, std::string(), 16);
    bpmTxt->scrollFactor->set(0, 0);
    add(bpmTxt);

    strumLine = make<NxSprite>(0, 0);
    strumLine->makeGraphic(GRID_SIZE * 8, 4);
    dummyArrow = make<NxSprite>(0, 0);
    dummyArrow->makeGraphic(GRID_SIZE, GRID_SIZE);

    UI_box = make<NxUITabMenu>(
        std::vector<NxUITabMenu::Tab>{
            {"Song", "Song Data"}, {"Section", "Section Data"}, {"Note", "Note Data"}, {"Assets", "Assets"}},
        true);
    UI_box->scrollFactor->set(0, 0);
    UI_box->resize(300, 400);
    UI_box->set_x(NxG::width / 2.0 + 40);
    UI_box->set_y(20);
    UI_options = make<NxUITabMenu>(
        std::vector<NxUITabMenu::Tab>{{"Options", "Song Options"}, {"Events", "Song Events"}}, true);
    UI_options->scrollFactor->set(0, 0);
    UI_options->set_selected_tab(0);
    UI_options->resize(300, 200);
    // Read from UI_box, so that box must be placed first. With a height of 200 and its top 300
    // above the screen's foot, this one ends 100 pixels above it.
    UI_options->set_x(UI_box->x);
    UI_options->set_y(NxG::height - 300);
    add(UI_options);
    add(UI_box);

    addSongUI();
    addSectionUI();
    addNoteUI();
    addOptionsUI();
    addEventsUI();
    regenerateLines();
    updateGrid();

    // Members are drawn in the order they are added, so the strum line, beat lines and notes come
    // after the section sprites and stay visible over them.
    add(sectionRenderes);
    add(dummyArrow);
    add(strumLine);
    add(lines);
    add(texts);
    add(gridBlackLine);
    add(curRenderedNotes);
    add(curRenderedSustains);
    add(snapText);

    rebuildTimings();
    // Follows the steps that may change the chart (version, sections, events), so the kept texts
    // match what the first edit will find.
    keepChartTexts();
    MusicBeatState::create();
}

void ChartingState::buildSectionSprites(Float targetY) {
    Bool capped = false;
    const Int count = ChartSetup::sectionSpriteCount(targetY, &capped);
    if (capped)
        TRACE("The grid stops at ", count, " sections: the song's length (", targetY,
              " px) would ask for more");
    // Leaves before the section list is touched, so no sections are appended and height keeps its
    // value.
    if (count <= 0) return;

    rt::Dynamic notes = editorSectionList();
    // Two icons built once; each section shows a copy of one of them.
    const Ref<HealthIcon> playerIcon = make<HealthIcon>(_song.get("player1").toString());
    const Ref<HealthIcon> opponentIcon = make<HealthIcon>(_song.get("player2").toString());
    // The sprites go straight into the layer's member list, past its add(), so this function keeps
    // the length and the index up to date itself.
    auto& renders = *sectionRenderes->members;
    renders.reserve(size_t(count));
    for (Int i = 0; i < count; ++i) {
        // 640 pixels is 16 steps of 40, so the third sprite (i = 2) has its top at 1280.
        auto sprite = make<SectionRender>(0, 640.0 * i, GRID_SIZE);
        // A chart with 5 sections and a count of 8 gets three more, at i = 5, 6 and 7. Each is
        // appended before the next is made, because newSection() works out its start from the
        // list's size.
        if (notes.size() <= size_t(i)) {
            // The flags are passed outright because newSection()'s defaults are the opposite:
            // mustHitSection false and altAnim true.
            rt::Dynamic section = newSection(16, true, false);
            // Without any tempo segment the section still gets its place, timed later.
            if (section.isNull()) section = editorSectionRecord(0, 16, true, false);
            appendGridSection(notes, section);
        }
        const rt::Dynamic section = notes.at(size_t(i));
        sprite->section = section;
        // A fresh group has no empty slot: appending keeps the order add would give.
        renders.push_back(sprite);
        sectionRenderes->length = Int(renders.size());

        const Bool mustHit = section.get("mustHitSection").toBool();
        Ref<NxSprite> icon = (mustHit ? playerIcon : opponentIcon)->clone();
        icon->set_x(-95);
        icon->set_y(getYfromStrum(section.get("startTime").toFloat()) * zoomFactor - 75);
        icon->setGraphicSize(0, 45);
        sprite->icon = icon;
        // Records which side the icon stands for, so a later change of side can be noticed.
        sprite->lastUpdated = mustHit;
        add(icon);
        // Overwritten on each pass, so it ends as the top of the last section: 1280 for three
        // sections.
        height = rt::floatToInt(std::floor(sprite->y));
    }
    // Built once, after the last sprite is in, as the direct appends above did not go through the
    // layer.
    sectionRenderes->index();
}

// ---- sections ----

rt::Dynamic ChartingState::newSection(Int lengthInSteps_, Bool mustHitSection, Bool altAnim) {
    // Callers must expect null here; buildSectionSprites() falls back to a record that starts at
    // 0.
    if (TimingStruct::AllTimings.empty()) return rt::Dynamic();
    const Ref<TimingStruct>& segment = TimingStruct::AllTimings.back();
    const rt::Dynamic notes = _song.get("notes");
    // Counts four beats for each section in the list, whatever its lengthInSteps says; a missing
    // list counts as none and is not created here.
    const Float beat = 4 + 4 * Float(notes.isArray() ? notes.size() : 0);
    // The segment's startTime is in seconds and the result in milliseconds. For beat 12 in a
    // segment starting at beat 0 and 0 s with 150 BPM: 12 / 2.5 = 4.8 s, so 4800.
    const Float start = (segment->startTime + (beat - segment->startBeat) / (segment->bpm / 60)) * 1000;
    return editorSectionRecord(start, lengthInSteps_, mustHitSection, altAnim);
}

void ChartingState::addSection(Int lengthInSteps_) {
    appendGridSection(editorSectionList(), editorSectionRecord(0, lengthInSteps_, true, false));
}

// ---- reflection ----

RT_REFLECT(ChartingState, "ChartingState", MusicBeatState) {
    using C = ChartingState;
    r.factory();
    // Members are registered under these strings, so renaming a member in C++ must leave its
    // string alone or lookups by the old name fail. The instance pointer, the icons and the
    // widgets are not registered here.
    r.staticField("_song", &C::_song);
    r.staticField("lengthInSteps", &C::lengthInSteps);
    r.staticField("lengthInBeats", &C::lengthInBeats);
    r.staticField("lastSection", &C::lastSection);
    r.staticField("latestChartVersion", &C::latestChartVersion);
    r.field("zoomFactor", &C::zoomFactor);
    r.field("curSection", &C::curSection);
    r.field("snap", &C::snap);
    r.field("GRID_SIZE", &C::GRID_SIZE);
    r.field("height", &C::height);
    r.field("tempBpm", &C::tempBpm);
    r.field("playClaps", &C::playClaps);
    r.field("defaultSnap", &C::defaultSnap);
    r.field("once", &C::once);
}
