// The chart editor's editing operations: notes (add, delete, select, sustain), sections
// (change, copy, clear, reset, shift) and the lookups.
// Every operation that changes the chart ends with autosaveSong, so a crash loses no edit.
//
// Sections: helpers, notes, section operations, lookups.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/Note.h"
#include "source/PlayState.h"
#include "source/TimingStruct.h"

namespace {

// ---- helpers ----

rt::Dynamic chartSections(const rt::Dynamic& song) {
    const rt::Dynamic sections = song.get("notes");
    return sections.isArray() ? sections : rt::Dynamic::array();
}

// The section's note list, made when it is missing so an added note has a place.
rt::Dynamic sectionNoteList(const rt::Dynamic& section) {
    rt::Dynamic notes = section.get("sectionNotes");
    if (notes.isArray()) return notes;
    notes = rt::Dynamic::array();
    section.set("sectionNotes", notes);
    return notes;
}

// A chart note of that time and lane; numbers compare by value, anything else never matches.
bool isChartNoteAt(const rt::Dynamic& entry, Float time, Int lane) {
    return entry.isArray() && entry.at(0).isNumber() && entry.at(1).isNumber() &&
           entry.at(0).toFloat() == time && entry.at(1).equals(rt::Dynamic(lane));
}

size_t removeChartNotesAt(const rt::Dynamic& section, Float time, Int lane) {
    const rt::Dynamic notes = section.get("sectionNotes");
    if (!notes.isArray()) return 0;
    auto& items = notes.asArray();
    const size_t before = items.size();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const rt::Dynamic& entry) { return isChartNoteAt(entry, time, lane); }),
                items.end());
    return before - items.size();
}

// A note element as stored: a number as it is, anything missing or else as 0.
rt::Dynamic noteElement(const rt::Dynamic& value) {
    return value.isNumber() ? value : rt::Dynamic(Int(0));
}

// Every key of the section except its notes and its times, which the caller sets.
void copySectionKeys(const rt::Dynamic& from, const rt::Dynamic& to) {
    if (!from.isRecord() || !to.isRecord()) return;
    for (const auto& [key, value] : from.asRecord()) {
        if (key == "sectionNotes" || key == "startTime" || key == "endTime") continue;
        to.set(key, value);
    }
}

void pauseEditorAudio(const Ref<NxSound>& vocals) {
    if (NxG::sound && NxG::sound->music) NxG::sound->music->pause();
    if (vocals && !PlayState::isSM) vocals->pause();
}

// Music time, then vocals time from it; a time that is not finite moves nothing.
void seekEditorAudio(const Ref<NxSound>& vocals, Float ms) {
    if (!std::isfinite(ms)) return;
    const Ref<NxSound> music = NxG::sound ? NxG::sound->music : nullptr;
    if (!music) return;
    music->set_time(ms);
    if (vocals && !PlayState::isSM) vocals->set_time(music->get_time());
}

// Sections a shift may build beyond the chart's own: a note far past the song must not make
// the list (and the grid's redraw) unbounded.
constexpr std::int64_t kShiftSectionRoom = ChartSetup::MAX_SECTIONS;

} // namespace

// ---- notes ----

void ChartingState::addNote(const Ref<Note>& note) {
    const Float cursorY = dummyArrow ? dummyArrow->y : 0;
    const Float time = getStrumTime(cursorY) / zoomFactor;
    TRACE(time, " from ", cursorY);
    TRACE("adding note with ", time, " from dummyArrow");

    // A given note goes back to the section of its own time (an undo must not land where the
    // pointer happens to be); the cursor's section only when none holds that time.
    rt::Dynamic section;
    if (note) section = getSectionByTime(note->strumTime);
    if (section.isNull()) section = getSectionByTime(time);
    if (section.isNull()) return;

    rt::Dynamic entry;
    if (note) {
        entry = rt::Dynamic::array({note->strumTime, note->rawNoteData, note->sustainLength});
    } else {
        const Float mouseX = NxG::mouse ? Float(NxG::mouse->x) : 0;
        entry = rt::Dynamic::array({time, rt::floatToInt(std::floor(mouseX / GRID_SIZE)), Int(0)});
    }
    sectionNoteList(section).push(entry);
    curSelectedNote = entry;
    updateGrid();
    updateNoteUI();
    autosaveSong();
}

void ChartingState::deleteNote(const Ref<Note>& note) {
    if (!note) return;
    lastNote = note;
    const Float time = note->strumTime;
    const Int lane = note->rawNoteData;
    const rt::Dynamic section = getSectionByTime(time);
    TRACE(section.toString());

    size_t removed = section.isNull() ? 0 : removeChartNotesAt(section, time, lane);
    // A note filed under another section than its time's is still found.
    if (removed == 0) {
        const rt::Dynamic sections = chartSections(_song);
        for (size_t i = 0; i < sections.size(); ++i)
            removed += removeChartNotesAt(sections.at(i), time, lane);
    }
    TRACE("DELETED!");
    updateGrid();
    // The redraw makes the selected note's sprite the undo's; the deletion is the last edit.
    lastNote = note;
    if (removed > 0) autosaveSong();
}

void ChartingState::selectNote(const Ref<Note>& note) {
    if (!note) return;
    const rt::Dynamic section = getSectionByTime(note->strumTime);
    if (section.isNull()) return;
    const rt::Dynamic notes = section.get("sectionNotes");
    for (size_t i = 0; notes.isArray() && i < notes.size(); ++i) {
        const rt::Dynamic entry = notes.at(i);
        if (isChartNoteAt(entry, note->strumTime, note->rawNoteData)) curSelectedNote = entry;
    }
    updateGrid();
    updateNoteUI();
}

void ChartingState::changeNoteSustain(Float value) {
    Bool changed = false;
    if (!std::isfinite(value)) {
        TRACE("A sustain change of ", value, " ms is refused");
    } else if (curSelectedNote.isArray() && curSelectedNote.size() > 2 && !curSelectedNote.at(2).isNull()) {
        const Float length = curSelectedNote.at(2).toFloat() + value;
        curSelectedNote.setAt(2, length > 0 ? length : Float(0));
        changed = true;
    }
    updateNoteUI();
    updateGrid();
    if (changed) autosaveSong();
}

// ---- section operations ----

void ChartingState::changeSection(Int sec, Bool updateMusic) {
    TRACE("changing section", sec);
    const rt::Dynamic sections = chartSections(_song);
    if (sec < 0 || size_t(sec) >= sections.size() || sections.at(size_t(sec)).isNull()) {
        TRACE("bro wtf I AM NULL");
        return;
    }
    TRACE("naw im not null");
    curSection = sec;
    updateGrid();
    if (updateMusic) {
        pauseEditorAudio(vocals);
        seekEditorAudio(vocals, sectionStartTime());
        curStep = updateCurStep();
    }
    updateGrid();
    updateSectionUI();
}

void ChartingState::copySection(Int sectionNum) {
    const Int daSec = std::max(curSection, sectionNum);
    const rt::Dynamic target = lastUpdatedSection;
    if (!target.isRecord()) return;
    const rt::Dynamic sections = chartSections(_song);
    const std::int64_t from = std::int64_t(daSec) - sectionNum;
    if (daSec < 0 || size_t(daSec) >= sections.size() || from < 0 || size_t(from) >= sections.size()) {
        TRACE("No section ", daSec, " or ", from, " to copy by; nothing copied");
        return;
    }
    // A section without its length is the format's 16 steps.
    const rt::Dynamic steps = sections.at(size_t(daSec)).get("lengthInSteps");
    const Float length = steps.isNumber() ? steps.toFloat() : 16;
    const Float offset = Conductor::stepCrochet * (length * sectionNum);
    if (!std::isfinite(offset)) {
        TRACE("No step length to copy by (", offset, " ms); nothing copied");
        return;
    }

    // Counted first: copying a section onto itself must not go on over its own copies.
    const rt::Dynamic source = sections.at(size_t(from)).get("sectionNotes");
    const size_t count = source.isArray() ? source.size() : 0;
    const rt::Dynamic into = sectionNoteList(target);
    for (size_t i = 0; i < count; ++i) {
        const rt::Dynamic entry = source.at(i);
        if (!entry.isArray()) continue;
        into.push(rt::Dynamic::array(
            {entry.at(0).toFloat() + offset, noteElement(entry.at(1)), noteElement(entry.at(2))}));
    }
    updateGrid();
    autosaveSong();
}

void ChartingState::clearSection() {
    const rt::Dynamic section = getSectionByTime(Conductor::songPosition);
    if (section.isNull()) return;
    section.set("sectionNotes", rt::Dynamic::array());
    updateGrid();
    autosaveSong();
}

void ChartingState::clearSong() {
    const rt::Dynamic sections = chartSections(_song);
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections.at(i).isRecord()) sections.at(i).set("sectionNotes", rt::Dynamic::array());
    updateGrid();
    autosaveSong();
}

void ChartingState::resetSection(Bool songBeginning) {
    pauseEditorAudio(vocals);
    seekEditorAudio(vocals, 0);
    updateGrid();
    if (!songBeginning) updateSectionUI();
}

void ChartingState::shiftNotes(Int measure, Int step, Int ms) {
    // Before any segment is found the tempo at the position is 0: the chart's own tempo then.
    Float bpm = currentBPM;
    if (!(bpm > 0 && std::isfinite(bpm))) bpm = _song.get("bpm").toFloat();
    if (!(bpm > 0 && std::isfinite(bpm))) {
        TRACE("No tempo to shift the notes by; nothing shifted");
        return;
    }
    const Float beatMs = 60000 / bpm;
    const Float shift = beatMs * (Float(measure) * 4 + Float(step) * 0.25) + Float(ms);
    const Float added = std::trunc(shift / beatMs / 4);
    TRACE("shifting notes by ", shift, " ms, ", added, " sections");
    if (shift == 0) return;
    if (!std::isfinite(shift) || TimingStruct::AllTimings.empty()) {
        TRACE("No tempo segment to place the shifted sections by; nothing shifted");
        return;
    }

    const rt::Dynamic sections = chartSections(_song);
    const std::int64_t count = std::int64_t(sections.size());
    const std::int64_t front = shift > 0 ? std::int64_t(added) : 0;
    const std::int64_t delta = std::int64_t(added);
    const std::int64_t limit = count + kShiftSectionRoom;

    // Every note's new time and section first, so a refusal changes nothing.
    struct Move {
        rt::Dynamic entry;
        Float time;
        std::int64_t target;
    };
    std::vector<Move> moves;
    std::int64_t needed = front + count;
    for (std::int64_t d = 0; d < count; ++d) {
        const rt::Dynamic notes = sections.at(size_t(d)).get("sectionNotes");
        for (size_t n = 0; notes.isArray() && n < notes.size(); ++n) {
            const rt::Dynamic entry = notes.at(n);
            if (!entry.isArray()) continue;
            Float time = std::trunc(entry.at(0).toFloat() + shift);
            if (!(time > 0)) time = 0;
            const Float target = std::floor(time * 0.25 / beatMs);
            if (!(target < Float(limit))) {
                TRACE("A note at ", entry.at(0).toFloat(), " ms would need section ", target,
                      "; nothing shifted");
                return;
            }
            moves.push_back({entry, time, std::int64_t(target)});
            needed = std::max(needed, std::int64_t(target) + 1);
        }
    }
    if (needed > limit) {
        TRACE("The shift would need ", needed, " sections; nothing shifted");
        return;
    }

    rt::Dynamic newSong = rt::Dynamic::array();
    for (std::int64_t i = 0; i < front; ++i)
        newSong.push(newSection());
    for (std::int64_t d = 0; d < count; ++d) {
        const rt::Dynamic from = sections.at(size_t(d));
        rt::Dynamic section =
            newSection(16, from.get("mustHitSection").toBool(), from.get("altAnim").toBool());
        copySectionKeys(from, section);
        // The grid's sections stay the grid's: a shift alone adds none to the chart.
        if (isGridSection(from))
            appendGridSection(newSong, section);
        else
            newSong.push(section);
    }
    // Each section's keys go where its notes go; the new list's later writes win.
    for (std::int64_t d = 0; d < count; ++d) {
        const std::int64_t aim = std::max<std::int64_t>(d + delta, 0);
        const rt::Dynamic from = sections.at(size_t(d));
        copySectionKeys(from, newSong.at(size_t(aim)));
        const rt::Dynamic notes = from.get("sectionNotes");
        for (size_t n = 0; notes.isArray() && n < notes.size(); ++n)
            if (!notes.at(n).isArray()) sectionNoteList(newSong.at(size_t(aim))).push(notes.at(n));
    }
    // Past the end: sections like the last one, which held those times while it stayed open.
    while (std::int64_t(newSong.size()) < needed) {
        rt::Dynamic section = newSection(16, true, false);
        if (newSong.size() > 0) copySectionKeys(newSong.at(newSong.size() - 1), section);
        newSong.push(section);
    }
    for (const Move& move : moves) {
        move.entry.setAt(0, move.time);
        sectionNoteList(newSong.at(size_t(move.target))).push(move.entry);
    }

    _song.set("notes", newSong);
    // A section's tempo change moved with it: the tempo map may be the sections'.
    rebuildTimings();
    recalculateAllSectionTimes();
    updateGrid();
    updateSectionUI();
    updateNoteUI();
    autosaveSong();
}

// ---- lookups ----

rt::Dynamic ChartingState::getSectionByTime(Float ms, Bool changeCurSectionIndex) {
    const rt::Dynamic sections = chartSections(_song);
    for (size_t i = 0; i < sections.size(); ++i) {
        const rt::Dynamic section = sections.at(i);
        const rt::Dynamic start = section.get("startTime");
        if (start.isNull() || start.toFloat() > ms) continue;
        const rt::Dynamic end = section.get("endTime");
        if (!end.isNull() && end.toFloat() > ms) {
            if (changeCurSectionIndex && i <= size_t(INT32_MAX)) curSection = Int(i);
            return section;
        }
    }
    return rt::Dynamic();
}

rt::Dynamic ChartingState::getNoteByTime(Float ms) {
    const rt::Dynamic sections = chartSections(_song);
    for (size_t i = 0; i < sections.size(); ++i) {
        const rt::Dynamic notes = sections.at(i).get("sectionNotes");
        for (size_t n = 0; notes.isArray() && n < notes.size(); ++n) {
            const rt::Dynamic entry = notes.at(n);
            if (entry.isArray() && entry.at(0).isNumber() && entry.at(0).toFloat() == ms)
                return sections.at(i);
        }
    }
    return rt::Dynamic();
}

rt::Dynamic ChartingState::getNotes() {
    rt::Dynamic result = rt::Dynamic::array();
    const rt::Dynamic sections = chartSections(_song);
    for (size_t i = 0; i < sections.size(); ++i)
        result.push(sections.at(i).get("sectionNotes"));
    return result;
}

rt::Dynamic ChartingState::containsName(const std::string& name, const rt::Dynamic& events) {
    for (size_t i = 0; events.isArray() && i < events.size(); ++i) {
        const rt::Dynamic event = events.at(i);
        const rt::Dynamic eventName = event.get("name");
        if (eventName.isString() && eventName.asString() == name) return event;
    }
    return rt::Dynamic();
}
