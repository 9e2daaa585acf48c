// The chart editor's grid layout and timing: the time/position mapping, the reference grid
// and centre line, the note and sustain sprites, the event and section lines, the side icons,
// and the section times from the tempo segments.
//
// Sections: mapping, grid, notes, lines, icons, section times.

#include <cmath>
#include <unordered_map>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/addons/display/NxGridOverlay.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxPoint.h"
#include "nexus/text/NxText.h"
#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/HealthIcon.h"
#include "source/Note.h"
#include "source/SectionRender.h"
#include "source/TimingStruct.h"
#include "source/VeskEngineData.h"
#include "ui/NxUICheckBox.h"

namespace {
// Appends to a group that was just emptied: no empty slot to fill, no duplicate to find, so
// the order is the one add would give without its searches.
template <class Group, class Member> void appendToEmptied(const Ref<Group>& group, const Member& member) {
    if (group->_memberAdded) {
        group->add(member);
        return;
    }
    group->members->push_back(member);
    group->length = Int(group->members->size());
}
} // namespace

// ---- mapping ----

// Both map 0 .. lengthInSteps onto itself; with no steps the mapping divides 0 by 0 and gives
// NaN, which set-up reads as "no grid".
Float ChartingState::getYfromStrum(Float strumTime) {
    return NxMath::remapToRange(strumTime, 0, lengthInSteps, 0, lengthInSteps);
}

Float ChartingState::getStrumTime(Float yPos) {
    return NxMath::remapToRange(yPos, 0, lengthInSteps, 0, lengthInSteps);
}

// ---- grid ----

void ChartingState::makeBar(const Ref<NxSprite>& sprite, Int width, Float barHeight, NxColor color) {
    sprite->makeGraphic(width, 1, color);
    sprite->scale->set(1, barHeight > 0 && std::isfinite(barHeight) ? barHeight : 0);
    sprite->updateHitbox();
}

void ChartingState::addGrid(Float divisions) {
    Float dist = GRID_SIZE / divisions;
    if (!std::isfinite(dist) || dist != std::floor(dist) || dist < 1) dist = GRID_SIZE;

    if (gridBG) remove(gridBG);
    gridBG = NxGridOverlay::create(GRID_SIZE, rt::floatToInt(dist), GRID_SIZE * 8, GRID_SIZE * 16);
    TRACE(gridBG->height);
    TRACE("height of ", rt::floatToInt(lengthInSteps));

    if (gridBlackLine) remove(gridBlackLine);
    gridBlackLine = make<NxSprite>(gridBG->width / 2, 0);
    makeBar(gridBlackLine, 2, rt::floatToInt(lengthInSteps), NxColor(0xFF000000u));
    add(gridBlackLine);
}

// ---- notes ----

void ChartingState::placeSustain(const Ref<Note>& note, Float barHeight) {
    Ref<NxSprite> bar = note->noteCharterObject;
    if (!bar) {
        bar = make<NxSprite>();
        bar->makeGraphic(8, 1, NxColor(0xFFFFFFFFu));
        note->noteCharterObject = bar;
    }
    bar->set_x(note->x + GRID_SIZE / 2.0);
    bar->set_y(note->y + GRID_SIZE);
    // The white bar stretched: the same pixels as a graphic of its full height.
    bar->scale->set(1, barHeight > 0 && std::isfinite(barHeight) ? barHeight : 0);
    bar->updateHitbox();
}

void ChartingState::updateGrid() {
    ++gridRedraws;
    curRenderedNotes->clear();
    curRenderedSustains->clear();

    // A sprite is reused for the same note array while its lane is as it was (and its time,
    // where the colouring reads it) and the tempo the note was coloured at is the same. Mostly the chart's
    // order is the last redraw's, so the sprite is found at the same index; a map of the rest is made only
    // when the order changed. A taken sprite leaves null behind, so an array listed twice gets a sprite of
    // its own.
    std::vector<RenderedNote> previous;
    previous.swap(renderedNotes);
    if (renderedStepCrochet != Conductor::stepCrochet) previous.clear();
    renderedStepCrochet = Conductor::stepCrochet;
    renderedNotes.reserve(previous.size());
    std::unordered_map<const void*, size_t> byKey;
    Bool mapped = false;

    // Outside the step-chart colouring a note's look does not follow its time, so the sprite
    // of a note that only moved (a shift) is kept and moved with it.
    const Bool timeColours = VeskEngineData::setting("stepMania").toBool();
    const Bool selected = curSelectedNote.isArray();
    const Float selectedTime = selected ? curSelectedNote.at(0).toFloat() : 0;
    ChartSetup::layoutNotes(_song, zoomFactor, GRID_SIZE, [&](const ChartSetup::GridNote& at) {
        const Int direction = at.lane % 4;
        const Float strumTime = at.time < 0 ? 0 : at.time;
        const void* key = &at.entry.asArray();
        const auto fits = [&](size_t index) {
            const RenderedNote& old = previous[index];
            return old.key == key && old.note && old.note->noteData == direction &&
                   (old.note->strumTime == strumTime || !timeColours);
        };
        size_t index = renderedNotes.size();
        if (index >= previous.size() || !fits(index)) {
            if (!mapped) {
                mapped = true;
                byKey.reserve(previous.size());
                for (size_t i = 0; i < previous.size(); ++i)
                    byKey.emplace(previous[i].key, i);
            }
            const auto found = byKey.find(key);
            index = found != byKey.end() && fits(found->second) ? found->second : previous.size();
        }
        Ref<Note> note;
        if (index < previous.size()) {
            note = std::move(previous[index].note);
            note->strumTime = strumTime;
            note->rStrumTime = at.time;
        } else {
            note = make<Note>(at.time, direction, nullptr, false, true);
            note->setGraphicSize(GRID_SIZE, GRID_SIZE);
            note->updateHitbox();
        }
        renderedNotes.push_back({key, note});
        note->rawNoteData = at.lane;
        note->sustainLength = at.sustain;
        note->set_x(at.x);
        note->set_y(at.y);
        if (selected && selectedTime == note->strumTime) lastNote = note;
        appendToEmptied(curRenderedNotes, note);

        if (at.sustain > 0) {
            placeSustain(note, at.barHeight);
            appendToEmptied(curRenderedSustains, note->noteCharterObject);
        } else {
            note->noteCharterObject = nullptr;
        }
    });
    curRenderedNotes->index();
    curRenderedSustains->index();
}

void ChartingState::resizeEverything() {
    for (Int i = 0; i < curRenderedNotes->length; ++i) {
        const Ref<Note> note = (*curRenderedNotes->members)[size_t(i)];
        if (!note) continue;
        note->set_y(note->strumTime * zoomFactor);
        if (note->sustainLength >= 2 && note->noteCharterObject)
            placeSustain(note, std::floor((note->strumTime + note->sustainLength) * zoomFactor - note->y));
    }
    curRenderedNotes->index();
    curRenderedSustains->index();
    regenerateLines();
}

// ---- lines ----

void ChartingState::regenerateLines() {
    // The sprites of the last build are reused in place (an event edit on a long chart would
    // otherwise remake thousands of them); what is left over is destroyed.
    std::vector<Ref<NxSprite>> eventLines, sectionLines;
    for (Int i = 0; i < lines->length; ++i)
        if (const Ref<NxSprite>& line = (*lines->members)[size_t(i)]; line && line->exists)
            (line->alpha == 0.2 ? eventLines : sectionLines).push_back(line);
    std::vector<Ref<NxText>> labels;
    for (Int i = 0; i < texts->length; ++i)
        if (const Ref<NxText>& label = (*texts->members)[size_t(i)]; label && label->exists)
            labels.push_back(label);
    lines->clear();
    texts->clear();
    TRACE("removed lines and texts");
    size_t eventLineUsed = 0, sectionLineUsed = 0, labelUsed = 0;

    const rt::Dynamic events = _song.get("eventObjects");
    if (events.isArray()) {
        for (size_t i = 0; i < events.size(); ++i) {
            const rt::Dynamic event = events.at(i);
            const Float position = event.get("position").toFloat();
            const Ref<TimingStruct> segment = TimingStruct::getTimingAtBeat(position);
            const Float seconds =
                segment ? (position - segment->startBeat) / (segment->bpm / 60) + segment->startTime : 0;
            // NaN (a tempo of 0 at the segment's start) is placed at the top too.
            const Float pos = seconds * 1000 * zoomFactor;
            const Float y = pos > 0 ? pos : 0;

            const std::string text = event.get("name").toString() + "\n" + event.get("type").toString() +
                                     "\n" + event.get("value").toString();
            Ref<NxText> label;
            if (labelUsed < labels.size()) {
                label = labels[labelUsed++];
                label->set_text(text);
                label->set_y(y);
            } else {
                label = make<NxText>(-190, y, 0, text, 12);
            }
            Ref<NxSprite> line;
            if (eventLineUsed < eventLines.size()) {
                line = eventLines[eventLineUsed++];
                line->set_y(y);
            } else {
                line = make<NxSprite>(0, y);
                line->makeGraphic(GRID_SIZE * 8, 4, NxColor(0xFF0000FFu));
                line->set_alpha(0.2);
            }
            appendToEmptied(lines, line);
            appendToEmptied(texts, label);
        }
    }

    for (Int i = 0; i < sectionRenderes->length; ++i) {
        const Ref<SectionRender>& render = (*sectionRenderes->members)[size_t(i)];
        if (!render) continue;
        const Float y = render->section.get("startTime").toFloat() * zoomFactor;
        if (render->icon) render->icon->set_y(y - 75);
        Ref<NxSprite> line;
        if (sectionLineUsed < sectionLines.size()) {
            line = sectionLines[sectionLineUsed++];
            line->set_y(y);
        } else {
            line = make<NxSprite>(0, y);
            line->makeGraphic(GRID_SIZE * 8, 4, NxColor(0xFF000000u));
            line->set_alpha(0.4);
        }
        appendToEmptied(lines, line);
    }
    for (size_t i = eventLineUsed; i < eventLines.size(); ++i)
        eventLines[i]->destroy();
    for (size_t i = sectionLineUsed; i < sectionLines.size(); ++i)
        sectionLines[i]->destroy();
    for (size_t i = labelUsed; i < labels.size(); ++i)
        labels[i]->destroy();
    lines->index();
}

// ---- icons ----

void ChartingState::updateHeads() {
    if (!leftIcon || !rightIcon) return;
    // Before the section tab is built, the current section's own flag stands for its box.
    Bool mustHit = false;
    if (check_mustHitSection) {
        mustHit = check_mustHitSection->checked;
    } else {
        const rt::Dynamic sections = _song.get("notes");
        if (sections.isArray() && curSection >= 0 && size_t(curSection) < sections.size())
            mustHit = sections.at(size_t(curSection)).get("mustHitSection").toBool();
    }
    const std::string player1 = _song.get("player1").toString(), player2 = _song.get("player2").toString();
    leftIcon->animation->play(mustHit ? player1 : player2);
    rightIcon->animation->play(mustHit ? player2 : player1);
}

// ---- section times ----

Float ChartingState::sectionStartTime(Int section) {
    if (section == -1) section = curSection;
    return section * 240000.0 / Conductor::bpm;
}

void ChartingState::rebuildTimings() {
    ChartSetup::buildSegments(_song);
}

void ChartingState::recalculateAllSectionTimes() {
    TRACE("RECALCULATING SECTION TIMES");
    if (ChartSetup::recalculateSectionTimes(_song)) once = true;
}
