// The chart editor's "Section" and "Note" pages and their refresh from the chart.
//
// Sections: helpers, the Section page, its actions, the Note page, refresh.

#include <cmath>
#include <functional>
#include <string>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/ui/NxButton.h"
#include "runtime/Numbers.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/HealthIcon.h"
#include "source/LoadingState.h"
#include "source/PlayState.h"
#include "source/PlayableChart.h"
#include "source/SectionRender.h"
#include "ui/NxUI.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUINumericStepper.h"
#include "ui/NxUITabMenu.h"

namespace {

// ---- helpers ----

std::function<void()> sectionPageAction(const WeakRef<ChartingState>& weak, void (ChartingState::*action)()) {
    // The click handler keeps only a weak reference, so a button does not keep its editor alive.
    // The lock holds the editor for the length of the call, and a click after the editor is gone
    // does nothing.
    return [weak, action] {
        if (auto self = weak.lock()) ((*self).*action)();
    };
}

// The trace shows the start of a section record: a section of many notes would fill the log.
constexpr size_t kSectionTraceLength = 240;

} // namespace

// ---- the Section page ----

void ChartingState::addSectionUI() {
    const WeakRef<ChartingState> weak = selfAs<ChartingState>();
    auto page = make<NxUI>(rt::Dynamic(), UI_box);
    page->name = "Section";

    auto refresh = editorButton(10, 60, std::string("Refresh Section"),
                                sectionPageAction(weak, &ChartingState::refreshSection));
    // Whole numbers from -999 to 999, starting at 1; the copy button passes the value on to
    // copySection, sign included.
    auto stepperCopy = make<NxUINumericStepper>(110, 132, 1, 1, -999, 999, 0);
    auto copyText = make<NxText>(174, 132, 0, std::string("sections back"));

    check_mustHitSection = make<NxUICheckBox>(10, 30, "Camera Points to P1?", 100);
    check_mustHitSection->set_checked(true);
    // The handler reaches the box through the editor instead of capturing it: a box whose own
    // callback held a strong reference to it would never be freed.
    check_mustHitSection->callback = [weak] {
        auto self = weak.lock();
        if (self && self->check_mustHitSection) self->setCameraSide(self->check_mustHitSection->checked);
    };

    check_altAnim = make<NxUICheckBox>(10, 340, "Alternate Animation", 100);
    check_altAnim->name = "check_altAnim";

    // The copy button refers to the stepper weakly too, and reads its value at the click, not now.
    // If either the editor or the stepper is gone, nothing is copied.
    const WeakRef<NxUINumericStepper> copyBy = stepperCopy;
    auto copy = editorButton(10, 130, std::string("Copy last section"), [weak, copyBy] {
        auto self = weak.lock();
        auto stepper = copyBy.lock();
        if (self && stepper) self->copySection(rt::floatToInt(stepper->value));
    });
    auto clear = editorButton(10, 150, std::string("Clear Section"),
                              sectionPageAction(weak, &ChartingState::clearSection));
    auto swap = editorButton(10, 170, std::string("Swap Section"),
                             sectionPageAction(weak, &ChartingState::swapSection));
    auto playHereBtn =
        editorButton(10, 85, std::string("Play Here"), sectionPageAction(weak, &ChartingState::playHere));

    page->add(refresh);
    page->add(stepperCopy);
    page->add(copyText);
    page->add(check_mustHitSection);
    page->add(check_altAnim);
    page->add(copy);
    page->add(clear);
    page->add(swap);
    page->add(playHereBtn);
    UI_box->addGroup(page);
}

// ---- its actions ----

void ChartingState::refreshSection() {
    // Looks the section up by song position. Where there is none the boxes stay as they are,
    // unlike updateSectionUI, which then puts defaults in them.
    const rt::Dynamic section = getSectionByTime(Conductor::songPosition);
    if (section.isNull()) return;
    if (check_mustHitSection) check_mustHitSection->set_checked(section.get("mustHitSection").toBool());
    if (check_altAnim) check_altAnim->set_checked(section.get("altAnim").toBool());
}

// Writes the camera flag into lastUpdatedSection, then renews the icon on the grid sprites of that
// section, and autosaves last so that the save holds the new flag.
void ChartingState::setCameraSide(Bool mustHit) {
    const rt::Dynamic section = lastUpdatedSection;
    // Traced before the record check, so a value that is no record still shows in the log. A text
    // of 300 characters is cut to its first 240 and "..."; one of exactly 240 is printed whole.
    const std::string text = section.toString();
    TRACE(text.size() > kSectionTraceLength ? text.substr(0, kSectionTraceLength) + "..." : text);
    if (!section.isRecord()) return;
    section.set("mustHitSection", mustHit);

    // One icon made for every grid sprite of the section; each shows its own copy.
    const Ref<HealthIcon> icon = make<HealthIcon>(_song.get(mustHit ? "player1" : "player2").toString());
    // Sprites are matched to the section by start time, so sections that share a start time would
    // all get the new icon.
    const rt::Dynamic start = section.get("startTime");
    if (sectionRenderes && sectionRenderes->members) {
        for (const Ref<SectionRender>& sprite : *sectionRenderes->members) {
            if (!sprite || !sprite->section.get("startTime").equals(start)) continue;
            replaceSectionIcon(*sprite, icon, mustHit);
        }
    }
    autosaveSong();
}

// Moves the notes of lastUpdatedSection to the other side by shifting each lane by 4. Only element
// 1 of a note changes; the section's mustHitSection flag is left alone.
void ChartingState::swapSection() {
    const rt::Dynamic section = lastUpdatedSection;
    if (!section.isRecord()) return;
    const rt::Dynamic notes = section.get("sectionNotes");
    if (!notes.isArray()) return;
    const size_t count = notes.size();
    // The count is taken once, yet the size is read again on every pass, because updateGrid runs
    // inside the loop: if the array shrank, an index past its end is never read.
    for (size_t i = 0; i < count && i < notes.size(); ++i) {
        const rt::Dynamic entry = notes.at(i);
        const rt::Dynamic lane = entry.isArray() ? entry.at(1) : rt::Dynamic();
        // Lane 2 becomes 6 and lane 5 becomes 1, so a second swap restores both. Whole and
        // fractional numbers have separate branches to keep the stored type; an entry that is no
        // array has a null lane and passes unchanged.
        if (lane.isInt())
            entry.setAt(1, rt::Dynamic(lane.toInt() < 4 ? lane.toInt() + 4 : lane.toInt() - 4));
        else if (lane.isNumber())
            entry.setAt(1, rt::Dynamic(lane.toFloat() < 4 ? lane.toFloat() + 4 : lane.toFloat() - 4));
        updateGrid();
    }
    autosaveSong();
}

// No reason from editorRefusal means the chart may be played; otherwise the reason is reported
// under the song's name and the answer is false.
Bool ChartingState::playableForTest() const {
    const std::optional<std::string> reason = PlayableChart::editorRefusal(_song);
    if (reason) PlayableChart::tell(_song.get("song").toString(), *reason);
    return !reason;
}

// The check comes before anything is touched, so a refused chart leaves the music running and
// PlayState unchanged. The chart and the start time travel in PlayState's statics and must be set
// before the switch.
void ChartingState::playHere() {
    if (!playableForTest()) return;
    PlayState::SONG = _song;
    if (NxG::sound && NxG::sound->music) NxG::sound->music->stop();
    if (vocals && !PlayState::isSM) vocals->stop();
    // Before the strum line has entered any section the play starts at the beginning.
    const rt::Dynamic start =
        lastUpdatedSection.isRecord() ? lastUpdatedSection.get("startTime") : rt::Dynamic();
    const Float ms = start.toFloat();
    // A start time that is NaN or infinite becomes 0, the beginning of the song.
    PlayState::startTime = std::isfinite(ms) ? ms : 0;
    NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
}

// ---- the Note page ----

void ChartingState::addNoteUI() {
    tab_group_note = make<NxUI>(rt::Dynamic(), UI_box);
    tab_group_note->name = "Note";

    // The step length in force now: a tempo that gives none leaves a stepper of whole steps.
    const Float stepLength = Conductor::stepCrochet;
    // Testing 64 steps rather than one ensures that the upper limit below, 16 * 4 steps, is finite
    // as well. A tempo of 0 makes the step length infinite and fails here.
    const Bool usable = std::isfinite(stepLength * 64) && stepLength > 0;
    // At 100 BPM a step lasts 150 ms, so the stepper moves by 75 ms and ends at 9600 ms.
    stepperSusLength = make<NxUINumericStepper>(10, 10, usable ? stepLength / 2 : 1, 0, 0,
                                                usable ? stepLength * 16 * 4 : 0, 0);
    stepperSusLength->name = "note_susLength";
    auto label = make<NxText>(74, 10, 0, std::string("Note Sustain Length"));
    auto apply = editorButton(10, 100, std::string("Apply Data"));

    tab_group_note->add(stepperSusLength);
    tab_group_note->add(label);
    tab_group_note->add(apply);
    UI_box->addGroup(tab_group_note);
}

// ---- refresh ----

void ChartingState::updateSectionUI() {
    // Outside any section the boxes show the defaults, camera on P1 and no alternate animation, so
    // they do not keep the values of the section shown before.
    const rt::Dynamic section = getSectionByTime(Conductor::songPosition);
    const Bool mustHit = section.isNull() ? true : section.get("mustHitSection").toBool();
    const Bool altAnim = section.isNull() ? false : section.get("altAnim").toBool();
    if (check_mustHitSection) check_mustHitSection->set_checked(mustHit);
    if (check_altAnim) check_altAnim->set_checked(altAnim);
}

void ChartingState::updateNoteUI() {
    // Element 2 of a note is the sustain length. Without a selected note the stepper keeps its
    // last value.
    if (curSelectedNote.isArray() && stepperSusLength)
        stepperSusLength->set_value(curSelectedNote.at(2).toFloat());
}
