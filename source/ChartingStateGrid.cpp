// The chart editor's grid layout and timing: the time/position mapping, the reference grid
// and centre line, the note and sustain sprites (re-laid only where the chart changed) and the
// section sprites' links, the event and section lines, the side icons, and the section times
// from the tempo segments.
//
// Sections: helpers, mapping, grid, notes, lines, icons, section times.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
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
#include "runtime/ListPass.h"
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

constexpr size_t kGridMissesBeforeMap = 16;
constexpr size_t kGridScannedKeys = 16; // a record of more keys is looked up by hash
constexpr size_t kGridAhead = 8;        // how far ahead the walk asks for the chart's records

// A section's "sectionNotes": a record's found by a scan of its few keys, in one buffer, where
// a hash lookup per section would wait on memory several times over on a long chart; anything
// else through the general lookup, into holder.
const rt::Dynamic* gridSectionNotes(const rt::Dynamic& section, rt::Dynamic& holder) {
    static const std::string kKey = "sectionNotes";
    if (section.isRecord()) {
        const rt::Dict& fields = section.asRecord();
        if (fields.size() > kGridScannedKeys) return fields.find(kKey);
        for (const auto& [key, value] : fields)
            if (key == kKey) return &value;
        return nullptr;
    }
    holder = section.get(kKey);
    return &holder;
}

// Asks for what an item of the chart leads to before the walk reaches it: the walk is bound
// by memory, one record after another. First the array's or record's own object, then, once
// that has arrived, its storage.
void prefetchGridHolder(const rt::Dynamic& item) {
    if (item.isArray())
        __builtin_prefetch(&item.asArray());
    else if (item.isRecord())
        __builtin_prefetch(&item.asRecord());
}
void prefetchGridStorage(const rt::Dynamic& item) {
    if (item.isArray()) {
        const rt::Array& items = item.asArray();
        if (!items.empty()) __builtin_prefetch(items.data());
    } else if (item.isRecord()) {
        const rt::Dict& fields = item.asRecord();
        if (fields.size() > 0) __builtin_prefetch(&*fields.begin());
    }
}
// Both stages over a list, for the walk at index i.
void prefetchGridAhead(const rt::Array& list, size_t i) {
    if (i + 2 * kGridAhead < list.size()) prefetchGridHolder(list[i + 2 * kGridAhead]);
    if (i + kGridAhead < list.size()) prefetchGridStorage(list[i + kGridAhead]);
}

// Same bits: NaN matches NaN, so a hostile value re-lays nothing twice, and 0 and -0 differ,
// which only re-lays a note that would look the same.
bool sameGridBits(Float a, Float b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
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
    const GridLook look{zoomFactor, GRID_SIZE, Conductor::stepCrochet,
                        VeskEngineData::setting("stepMania").toBool(),
                        VeskEngineData::setting("antialiasing").toBool()};
    // A sprite's frame and colour follow the colouring; its place follows the zoom and cell.
    const Bool sameColouring =
        renderedLook && renderedLook->timeColours == look.timeColours &&
        renderedLook->antialiasing == look.antialiasing &&
        (!look.timeColours || sameGridBits(renderedLook->stepCrochet, look.stepCrochet));
    const Bool samePlaces = sameColouring && sameGridBits(renderedLook->zoom, look.zoom) &&
                            renderedLook->gridSize == look.gridSize;
    renderedLook = look;

    // The last redraw's records become previous, and this one fills the spare buffers: a long
    // chart's records are large, and allocated anew on every redraw they would cost page
    // faults each time.
    std::vector<RenderedNote> previous;
    std::vector<RenderedSection> previousSections;
    previous.swap(renderedNotes);
    previousSections.swap(renderedSections);
    renderedNotes.swap(spareNotes);
    renderedSections.swap(spareSections);
    renderedNotes.clear();
    renderedSections.clear();
    if (!sameColouring) {
        previous.clear();
        previousSections.clear();
    }
    renderedNotes.reserve(previous.size());

    // A kept sprite is moved out of previous and leaves null behind, so an array listed twice
    // gets a sprite of its own. The map of every previous array is made only when many notes
    // are not where they were (their section's run at the same index).
    std::unordered_map<const void*, size_t> byKey;
    Bool mapped = false;
    const auto fits = [&](size_t index, const void* key, Int direction, Float time) {
        const RenderedNote& old = previous[index];
        return old.key == key && old.note && old.note->noteData == direction &&
               (!look.timeColours || sameGridBits(old.time, time));
    };
    size_t misses = 0;
    const auto take = [&](const void* key, Int direction, Float time, size_t hint) -> Ref<Note> {
        if (hint < previous.size()) {
            if (fits(hint, key, direction, time)) return std::move(previous[hint].note);
            // Its array is where it was, only its look changed: no other sprite shows it.
            if (previous[hint].key == key) return nullptr;
        }
        // A few new notes (an added one, a short copy) are made without the map; many notes
        // away from their places (a shift) are worth it.
        if (!mapped && ++misses < kGridMissesBeforeMap) return nullptr;
        if (!mapped) {
            mapped = true;
            byKey.reserve(previous.size());
            for (size_t i = 0; i < previous.size(); ++i)
                byKey.emplace(previous[i].key, i);
        }
        const auto found = byKey.find(key);
        if (found != byKey.end() && fits(found->second, key, direction, time))
            return std::move(previous[found->second].note);
        return nullptr;
    };

    // A section whose note arrays and their values read as at the last redraw keeps its run as
    // it is: no sprite is touched.
    const auto unchanged = [&](const rt::Array& items, size_t s) {
        if (!samePlaces || s >= previousSections.size()) return false;
        const RenderedSection& old = previousSections[s];
        size_t k = 0;
        ChartSetup::GridNote read;
        for (size_t i = 0; i < 2 * kGridAhead && i < items.size(); ++i)
            prefetchGridHolder(items[i]);
        for (size_t i = 0; i < kGridAhead && i < items.size(); ++i)
            prefetchGridStorage(items[i]);
        for (size_t i = 0; i < items.size(); ++i) {
            prefetchGridAhead(items, i);
            const rt::Dynamic& item = items[i];
            if (!item.isArray()) continue;
            if (k >= old.count) return false;
            const RenderedNote& was = previous[old.first + k++];
            const rt::Array& entry = item.asArray();
            if (was.key != &entry || !was.note) return false;
            ChartSetup::placeNote(entry, look.zoom, look.gridSize, read);
            if (!sameGridBits(was.time, read.time) || was.lane != read.lane ||
                !sameGridBits(was.sustain, read.sustain))
                return false;
        }
        return k == old.count;
    };

    // The groups hold the sprites of previous in its order, unless someone changed them since:
    // then they are filled again whatever changed.
    const auto& noteMembers = curRenderedNotes->members;
    const auto& barMembers = curRenderedSustains->members;
    Bool inSync = noteMembers && barMembers && size_t(curRenderedNotes->length) == noteMembers->size() &&
                  size_t(curRenderedSustains->length) == barMembers->size() &&
                  noteMembers->size() == previous.size();
    size_t previousBars = 0;
    for (size_t i = 0; inSync && i < previous.size(); ++i) {
        inSync = (*noteMembers)[i].get() == previous[i].note.get();
        if (inSync && previous[i].bar)
            inSync =
                previousBars < barMembers->size() && (*barMembers)[previousBars++].get() == previous[i].bar;
    }
    inSync = inSync && previousBars == barMembers->size();

    // Set when a sprite at some slot of the groups is given another top or height than the
    // slot's sprite had, so that the groups' indexes no longer hold; always after a zoom
    // change or a resize, which placed the sprites elsewhere meanwhile.
    Bool moved = !samePlaces;
    Bool changed = !samePlaces;
    const rt::Dynamic sections = _song.get("notes");
    const size_t sectionCount = sections.isArray() ? sections.asArray().size() : 0;
    renderedSections.reserve(sectionCount);
    ChartSetup::GridNote at;
    for (size_t s = 0; s < sectionCount; ++s) {
        const rt::Array& records = sections.asArray();
        prefetchGridAhead(records, s);
        rt::Dynamic looked;
        const rt::Dynamic* list = gridSectionNotes(records[s], looked);
        // The next sections' note lists are asked for while this one is compared.
        for (size_t ahead = 1; ahead <= 2 && s + ahead < sectionCount; ++ahead) {
            if (!records[s + ahead].isRecord()) continue;
            rt::Dynamic unused;
            if (const rt::Dynamic* next = gridSectionNotes(records[s + ahead], unused))
                ahead == 2 ? prefetchGridHolder(*next) : prefetchGridStorage(*next);
        }
        RenderedSection run{renderedNotes.size(), 0};
        if (!list || !list->isArray()) {
            if (s < previousSections.size() && previousSections[s].count > 0) changed = true;
            renderedSections.push_back(run);
            continue;
        }
        // Held for the section's pass: an array view or a getter may hand out a fresh list.
        const rt::Dynamic notes = *list;
        const rt::Array& items = notes.asArray();
        if (unchanged(items, s)) {
            const RenderedSection& old = previousSections[s];
            if (old.first != run.first) moved = true; // its run is at other slots now
            for (size_t k = 0; k < old.count; ++k)
                renderedNotes.push_back(std::move(previous[old.first + k]));
            run.count = old.count;
            renderedSections.push_back(run);
            continue;
        }
        changed = true;
        const RenderedSection old = s < previousSections.size() ? previousSections[s] : RenderedSection{};
        for (const rt::Dynamic& item : items) {
            if (!item.isArray()) continue;
            const rt::Array& entry = item.asArray();
            ChartSetup::placeNote(entry, look.zoom, look.gridSize, at);
            const Int direction = at.lane % 4;
            const Float strumTime = at.time < 0 ? 0 : at.time;
            const size_t hint = run.count < old.count ? old.first + run.count : previous.size();
            Ref<Note> note = take(&entry, direction, at.time, hint);
            if (note) {
                note->strumTime = strumTime;
                note->rStrumTime = at.time;
            } else {
                note = make<Note>(at.time, direction, nullptr, false, true);
                note->setGraphicSize(GRID_SIZE, GRID_SIZE);
                note->updateHitbox();
            }
            note->rawNoteData = at.lane;
            note->sustainLength = at.sustain;
            note->set_x(at.x);
            note->set_y(at.y);
            if (at.sustain > 0)
                placeSustain(note, at.barHeight);
            else
                note->noteCharterObject = nullptr;
            const size_t slot = renderedNotes.size();
            if (slot >= previous.size() || !sameGridBits(previous[slot].y, at.y) ||
                (previous[slot].sustain > 0) != (at.sustain > 0) ||
                (at.sustain > 0 && !sameGridBits(previous[slot].barHeight, at.barHeight)))
                moved = true;
            const NxSprite* bar = at.sustain > 0 ? note->noteCharterObject.get() : nullptr;
            renderedNotes.push_back(
                {&entry, at.time, at.lane, at.sustain, at.y, at.barHeight, std::move(note), bar});
            ++run.count;
        }
        renderedSections.push_back(run);
    }
    if (renderedNotes.size() != previous.size()) changed = true;

    // The groups hold what the runs hold, in chart order. With the same count of notes and
    // bars the changed slots are written in place, and the indexes kept while no top or height
    // changed; else the groups are filled again.
    size_t bars = 0;
    for (const RenderedNote& drawn : renderedNotes)
        if (drawn.bar) ++bars;
    if (changed && inSync && renderedNotes.size() == noteMembers->size() && bars == barMembers->size()) {
        for (size_t i = 0, bar = 0; i < renderedNotes.size(); ++i) {
            const RenderedNote& drawn = renderedNotes[i];
            Ref<Note>& member = (*noteMembers)[i];
            if (member.get() != drawn.note.get()) {
                rt::ListPass::keep(member);
                member = drawn.note;
            }
            if (!drawn.bar) continue;
            Ref<NxSprite>& barMember = (*barMembers)[bar++];
            if (barMember.get() != drawn.bar) {
                rt::ListPass::keep(barMember);
                barMember = drawn.note->noteCharterObject;
            }
        }
        if (moved) {
            curRenderedNotes->index();
            curRenderedSustains->index();
        }
    } else if (changed || !inSync) {
        const Bool signalled = curRenderedNotes->_memberAdded || curRenderedNotes->_memberRemoved ||
                               curRenderedSustains->_memberAdded || curRenderedSustains->_memberRemoved;
        if (signalled || !noteMembers || !barMembers) {
            curRenderedNotes->clear();
            curRenderedSustains->clear();
            for (const RenderedNote& drawn : renderedNotes) {
                appendToEmptied(curRenderedNotes, drawn.note);
                if (drawn.bar) appendToEmptied(curRenderedSustains, drawn.note->noteCharterObject);
            }
        } else {
            std::vector<Ref<Note>> notesNow;
            std::vector<Ref<NxSprite>> barsNow;
            notesNow.reserve(renderedNotes.size());
            barsNow.reserve(bars);
            for (const RenderedNote& drawn : renderedNotes) {
                notesNow.push_back(drawn.note);
                if (drawn.bar) barsNow.push_back(drawn.note->noteCharterObject);
            }
            // A group pass running now keeps the sprites it may be working on until it ends.
            if (rt::ListPass::running()) {
                for (const Ref<Note>& member : *noteMembers)
                    rt::ListPass::keep(member);
                for (const Ref<NxSprite>& member : *barMembers)
                    rt::ListPass::keep(member);
            }
            noteMembers->swap(notesNow);
            barMembers->swap(barsNow);
            curRenderedNotes->length = Int(noteMembers->size());
            curRenderedSustains->length = Int(barMembers->size());
        }
        curRenderedNotes->index();
        curRenderedSustains->index();
    }
    // The sprites no note took go with previous; a running pass keeps them too.
    if (rt::ListPass::running())
        for (const RenderedNote& dropped : previous)
            if (dropped.note) {
                rt::ListPass::keep(dropped.note);
                rt::ListPass::keep(dropped.note->noteCharterObject);
            }

    previous.clear();
    previousSections.clear();
    spareNotes.swap(previous);
    spareSections.swap(previousSections);

    if (curSelectedNote.isArray()) {
        const Float selectedTime = curSelectedNote.at(0).toFloat();
        for (const RenderedNote& drawn : renderedNotes)
            if (selectedTime == drawn.note->strumTime) lastNote = drawn.note;
    }
    relinkSectionSprites(sections);
}

void ChartingState::relinkSectionSprites(const rt::Dynamic& sections) {
    if (!sectionRenderes || !sectionRenderes->members || !sections.isArray()) return;
    const rt::Array& records = sections.asArray();
    const auto& sprites = *sectionRenderes->members;
    Ref<NxSprite> icons[2];
    static const std::string kMustHit = "mustHitSection";
    for (size_t i = 0; i < sprites.size() && i < records.size(); ++i) {
        const Ref<SectionRender>& sprite = sprites[i];
        if (!sprite || sprite->section.sameReference(records[i])) continue;
        sprite->section = records[i];
        const Bool mustHit = records[i].get(kMustHit).toBool();
        if (mustHit == sprite->lastUpdated) continue;
        // One icon made per side; each sprite shows its own copy, at its old icon's height.
        Ref<NxSprite>& icon = icons[mustHit ? 1 : 0];
        if (!icon) icon = make<HealthIcon>(_song.get(mustHit ? "player1" : "player2").toString());
        replaceSectionIcon(*sprite, icon, mustHit);
    }
}

void ChartingState::replaceSectionIcon(SectionRender& sprite, const Ref<NxSprite>& icon, Bool mustHit) {
    const Float oldY = sprite.icon ? sprite.icon->y : 0;
    if (sprite.icon) remove(sprite.icon, true);
    Ref<NxSprite> made = icon->clone();
    made->set_x(-95);
    made->set_y(oldY);
    made->setGraphicSize(0, 45);
    sprite.icon = made;
    sprite.lastUpdated = mustHit;
    add(made);
}

void ChartingState::resizeEverything() {
    // The notes leave the places a redraw gives them (y unfloored): the next redraw re-places all.
    if (renderedLook) renderedLook->zoom = std::nan("");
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
