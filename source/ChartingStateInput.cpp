// The chart editor's per-frame input loop: the wheel (zoom, snapped scrolling), the delayed
// tempo rebuild, snap and status texts, the song position and the strum line, the section
// under it, the lane keys, hit sounds, clicks on the grid, the cursor cell, and the keys for
// the test play, sustains, tabs, undo, playback and scrolling.
//
// Editor keys stand aside while a text field of the widget kit has the focus (and on the
// frame its typing ended, so the Enter that finishes a title stays the field's); Left, Right,
// Shift and clicks act always.
//
// Sections: helpers, note passes, snap lines, the frame.

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxMath.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "runtime/Error.h"
#include "source/ChartingState.h"
#include "source/Conductor.h"
#include "source/HelperFunctions.h"
#include "source/LoadingState.h"
#include "source/Note.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/TimingStruct.h"
#include "ui/NxUICheckBox.h"
#include "ui/NxUIInputText.h"
#include "ui/NxUITabMenu.h"

namespace {

// ---- helpers ----

using EditorKey = Bool (NxKeyList::*)() const;
constexpr EditorKey kEditorLaneKeys[8] = {&NxKeyList::get_ONE,   &NxKeyList::get_TWO,  &NxKeyList::get_THREE,
                                          &NxKeyList::get_FOUR,  &NxKeyList::get_FIVE, &NxKeyList::get_SIX,
                                          &NxKeyList::get_SEVEN, &NxKeyList::get_EIGHT};

Bool editorKeyHeld(EditorKey key) {
    return NxG::keys && NxG::keys->pressed && (NxG::keys->pressed.get()->*key)();
}
Bool editorKeyJustPressed(EditorKey key) {
    return NxG::keys && NxG::keys->justPressed && (NxG::keys->justPressed.get()->*key)();
}

Ref<NxSound> editorMusic() {
    return NxG::sound ? NxG::sound->music : nullptr;
}
Float editorMusicTime() {
    const Ref<NxSound> song = editorMusic();
    return song ? song->get_time() : 0;
}
// A time that is not finite (a tempo of 0 somewhere) moves nothing.
void setEditorMusicTime(Float ms) {
    if (const Ref<NxSound> song = editorMusic(); song && std::isfinite(ms)) song->set_time(ms);
}

// Divisions per beat of a snap; a snap outside the table (set by name) is one a beat.
Float snapDivisions(const std::map<Int, Int>& table, Int snap) {
    const auto found = table.find(snap);
    return found != table.end() && found->second > 0 ? found->second : 1;
}

// The time of the snap line nearest to ms, 1/divisions of a beat apart in the tempo map, as
// the snapped wheel counts them; ms itself where no segment holds it.
Float snappedTime(Float ms, Float divisions) {
    const Ref<TimingStruct> segment = TimingStruct::getTimingAtTimestamp(ms);
    if (!segment || !(segment->bpm > 0)) return ms;
    const Float beat = segment->startBeat + (ms / 1000 - segment->startTime) * (segment->bpm / 60);
    const Float snapped = std::round(beat * divisions) / divisions;
    Ref<TimingStruct> at = TimingStruct::getTimingAtBeat(snapped);
    if (!at || !(at->bpm > 0)) at = segment;
    const Float time = ((snapped - at->startBeat) / (at->bpm / 60) + at->startTime) * 1000;
    return std::isfinite(time) && time >= 0 ? time : ms;
}

std::string statusNumber(Float value) {
    return rt::floatToPrecision(value);
}

} // namespace

// ---- note passes ----

std::vector<Ref<Note>> ChartingState::notesAtStrumLine() {
    std::vector<Ref<Note>> found;
    if (!strumLine || !curRenderedNotes) return found;
    for (Ref<Note>& note : curRenderedNotes->near(strumLine->y, strumLine->y + strumLine->height))
        if (note->overlaps(strumLine)) found.push_back(std::move(note));
    return found;
}

std::vector<Ref<Note>> ChartingState::notesUnderMouse() {
    std::vector<Ref<Note>> found;
    const Ref<NxMouse> mouse = NxG::mouse;
    if (!mouse || !curRenderedNotes) return found;
    for (Ref<Note>& note : curRenderedNotes->near(mouse->y, mouse->y))
        if (mouse->overlaps(note)) found.push_back(std::move(note));
    return found;
}

// ---- snap lines ----

std::optional<Float> ChartingState::snapLineTime(Float beat) {
    // The expression the section starts are timed by, so a line on a section's first beat
    // lands on that section's start.
    if (const Ref<TimingStruct> segment = TimingStruct::getTimingAtBeat(beat))
        return ((beat - segment->startBeat) / (segment->bpm / 60) + segment->startTime) * 1000;
    if (beat == 0) return Float(0);
    return std::nullopt;
}

void ChartingState::updateDecimalBeat() {
    MusicBeatState::updateDecimalBeat();
    if (!wheelLine) return;
    if (Conductor::songPosition == wheelLine->ms && snapLineTime(wheelLine->beat) == wheelLine->ms)
        curDecimalBeat = wheelLine->beat;
    else
        wheelLine.reset(); // moved on, or the tempo map changed under the line
}

// ---- the frame ----

void ChartingState::update(Float elapsed) {
    confirmBackup();
    const Bool sm = PlayState::isSM;
    const auto pauseBoth = [&] {
        if (const Ref<NxSound> song = editorMusic()) song->pause();
        if (vocals && !sm) vocals->pause();
    };
    const auto vocalsToMusic = [&] {
        if (vocals && !sm && editorMusic()) vocals->set_time(editorMusicTime());
    };

    // Back from a test play: the editor opens where it was, so the first frame's section
    // lookup finds the section the test play started from.
    if (updateFrame == 0 && lastSection > 0) {
        const rt::Dynamic sections = _song.get("notes");
        const Float start = sections.isArray() && size_t(lastSection) < sections.size()
                                ? sections.at(size_t(lastSection)).get("startTime").toFloat()
                                : -1;
        const Ref<NxSound> song = editorMusic();
        if (song && start >= 0 && start < song->get_length()) {
            setEditorMusicTime(start);
            vocalsToMusic();
        }
    }

    // 1, 2
    updateHeads();
    Bool typing = NxUIState::hasTextFocus() || textFocusHeld;
    for (const Ref<NxUIInputText>& field : Typeables)
        if (field && field->hasFocus) typing = true;
    const Bool allowed = !typing;
    const Bool shift = editorKeyHeld(&NxKeyList::get_SHIFT);
    const Bool control = editorKeyHeld(&NxKeyList::get_CONTROL);

    // 3: the wheel counts by its sign
    const Int wheel = NxG::mouse ? NxG::mouse->wheel : 0;
    if (allowed && wheel != 0) {
        pauseBoth();
        claps.clear();
        if (control) {
            zoomFactor += wheel > 0 ? 0.02 : -0.02;
            if (zoomFactor > 2) zoomFactor = 2;
            if (zoomFactor < 0.1) zoomFactor = 0.1;
            resizeEverything();
        } else if (doSnapShit) {
            const Float divisions = snapDivisions(deezNuts, snap);
            const Float beat = curDecimalBeat;
            const Float increase = wheel < 0 ? 1 / divisions : -1 / divisions;
            // The next snap line below, or the one above the position (the one before the
            // line it stands on, within a rounding of it either way): on the line itself, so a
            // tempo change's line reads its tempo.
            const Float target = wheel < 0 ? (std::floor(beat * divisions + 0.001) + 1) / divisions
                                           : (std::ceil(beat * divisions - 0.001) - 1) / divisions;
            TRACE("SNAP - ", snap, " INCREASE - ", increase, " - GO TO BEAT ", target);
            // Above the first line, the song's start.
            const Float line = target < 0 ? 0 : target;
            if (const std::optional<Float> ms = snapLineTime(line); ms && std::isfinite(*ms)) {
                setEditorMusicTime(*ms);
                wheelLine = SnapLine{line, *ms};
            }
        }
        vocalsToMusic();
    }

    // 4: the tempo segments again on the fifth frame, after the base set-up emptied them
    if (updateFrame == 4) {
        rebuildTimings();
        recalculateAllSectionTimes();
        regenerateLines();
        updateFrame = 5;
    } else if (updateFrame < 5) {
        updateFrame += 1;
    }

    // 5: as before this frame's snap keys
    if (snapText)
        snapText->set_text("Snap: 1/" + std::to_string(snap) + " (" +
                           (doSnapShit ? "Shift to disable, Left or Right to increase/decrease"
                                       : "Snap Disabled, Shift to renable.") +
                           ")\nAdd Notes: 1-8 (or click)\nZoom: " + statusNumber(zoomFactor));

    // 6, 7
    if (editorKeyJustPressed(&NxKeyList::get_RIGHT)) snap = snap >= 64 ? 64 : snap * 2;
    if (editorKeyJustPressed(&NxKeyList::get_LEFT)) snap = rt::floatToInt(std::floor(snap * 0.5 + 0.5));
    if (snap >= 64) snap = 64;
    if (snap <= 4) snap = 4;
    doSnapShit = shift ? !defaultSnap : defaultSnap;
    if (check_snap) check_snap->set_checked(doSnapShit);

    // 8, 9
    if (editorMusic()) Conductor::songPosition = editorMusicTime();
    // A typed title is an edit like a placed note: kept in the automatic copy at once.
    if (typingShit && typingShit->get_text() != _song.get("song").toString()) {
        _song.set("song", typingShit->get_text());
        autosaveSong();
    }
    Float strumTime = Conductor::songPosition;
    if (const Ref<TimingStruct> segment = TimingStruct::getTimingAtTimestamp(Conductor::songPosition)) {
        currentBPM = segment->bpm;
        if (currentBPM != Conductor::bpm) {
            TRACE("BPM CHANGE to ", currentBPM);
            Conductor::changeBPM(currentBPM);
        }
        const Float atBeat =
            ((curDecimalBeat - segment->startBeat) / (Conductor::bpm / 60) + segment->startTime) * 1000;
        if (std::isfinite(atBeat)) strumTime = atBeat;
    }

    // 10, 11
    const rt::Dynamic section = getSectionByTime(strumTime, true);
    if (!section.isNull() && !section.sameReference(lastUpdatedSection)) {
        lastUpdatedSection = section;
        if (check_mustHitSection) check_mustHitSection->set_checked(section.get("mustHitSection").toBool());
        if (check_altAnim) check_altAnim->set_checked(section.get("altAnim").toBool());
    }
    if (strumLine) strumLine->set_y(strumTime * zoomFactor);
    if (camFollow && strumLine) camFollow->set_y(strumLine->y);

    // 12
    if (bpmTxt) {
        const Ref<NxSound> song = editorMusic();
        bpmTxt->set_text(statusNumber(NxMath::roundDecimal(Conductor::songPosition / 1000, 2)) + " / " +
                         statusNumber(NxMath::roundDecimal((song ? song->get_length() : 0) / 1000, 2)) +
                         "\nCur Section: " + std::to_string(curSection) +
                         "\nCurBPM: " + statusNumber(currentBPM) +
                         "\nCurBeat: " + statusNumber(HelperFunctions::truncateFloat(curDecimalBeat, 3)) +
                         "\nZoom: " + statusNumber(zoomFactor));
    }

    // 13: a lane key removes its lane's notes under the strum line, else adds one there
    if (allowed && strumLine) {
        Bool pressed[8] = {};
        Bool any = false;
        for (int lane = 0; lane < 8; ++lane) {
            pressed[lane] = editorKeyJustPressed(kEditorLaneKeys[lane]);
            any = any || pressed[lane];
        }
        if (any) {
            Bool removed = false;
            for (const Ref<Note>& note : notesAtStrumLine()) {
                const Int lane = note->rawNoteData;
                if (lane < 0 || lane > 7 || !pressed[lane]) continue;
                deleteNote(note);
                TRACE("deelte note");
                removed = true;
            }
            // With snapping in force the note goes on the snap line nearest the strum line, as
            // "Snap: 1/" says, not wherever playback stood between two lines.
            Float at = Conductor::songPosition < 0 ? 0 : Conductor::songPosition;
            if (doSnapShit) at = snappedTime(at, snapDivisions(deezNuts, snap));
            if (!removed)
                for (int lane = 0; lane < 8; ++lane) {
                    if (!pressed[lane]) continue;
                    const Ref<Note> note = make<Note>(at, lane % 4, nullptr, false, true);
                    note->rawNoteData = lane;
                    addNote(note);
                }
        }
    }

    // 14: a hit sound once a note until the next pause
    if (playClaps && strumLine && editorMusic() && editorMusic()->get_playing()) {
        for (const Ref<Note>& note : notesAtStrumLine()) {
            if (std::find(claps.begin(), claps.end(), note) != claps.end()) continue;
            claps.push_back(note);
            if (NxG::sound) NxG::sound->play(Paths::sound("SNAP"));
        }
    }

    const Ref<NxMouse> mouse = NxG::mouse;
    const Float gridWidth = gridBG ? gridBG->width : 0;
    // 16 before 15: the cursor cell goes under the mouse first, so that a click lands in the
    // cell clicked even when the mouse moved in the same frame.
    if (dummyArrow) {
        if (mouse && mouse->x > 0 && mouse->x < gridWidth && mouse->y > 0) {
            if (mouse->y >= height) {
                dummyArrow->set_visible(false);
            } else {
                const Float cell = Float(GRID_SIZE) / snapDivisions(deezNuts, snap);
                dummyArrow->set_visible(true);
                dummyArrow->set_x(std::floor(Float(mouse->x) / GRID_SIZE) * GRID_SIZE);
                dummyArrow->set_y(std::floor(Float(mouse->y) / cell) * cell);
            }
        } else {
            dummyArrow->set_visible(false);
        }
    }

    // 15: a click deletes (or with Control selects) the notes under it, else adds one in the
    // cursor cell
    if (mouse && mouse->get_justPressed()) {
        const std::vector<Ref<Note>> under = notesUnderMouse();
        if (!under.empty()) {
            for (const Ref<Note>& note : under) {
                if (control)
                    selectNote(note);
                else
                    deleteNote(note);
            }
        } else if (mouse->x > 0 && mouse->x < gridWidth && mouse->y > 0 && mouse->y < height) {
            addNote();
        }
    }

    // 17
    if (allowed) {
        if (editorKeyJustPressed(&NxKeyList::get_ENTER) && playableForTest()) {
            lastSection = curSection;
            PlayState::SONG = _song;
            if (const Ref<NxSound> song = editorMusic()) song->stop();
            if (vocals) vocals->stop();
            NxG::switchState(LoadingState::getNextState(make<PlayState>(), false));
        }
        if (editorKeyJustPressed(&NxKeyList::get_E) || editorKeyJustPressed(&NxKeyList::get_Q)) {
            const Ref<TimingStruct> segment = TimingStruct::getTimingAtTimestamp(Conductor::songPosition);
            const Float bpm = segment ? segment->bpm : _song.get("bpm").toFloat();
            const Float quarter = 0.25 * 1000 * 60 / bpm;
            if (editorKeyJustPressed(&NxKeyList::get_E)) changeNoteSustain(quarter);
            if (editorKeyJustPressed(&NxKeyList::get_Q)) changeNoteSustain(-quarter);
        }
        if (editorKeyJustPressed(&NxKeyList::get_TAB) && UI_box) {
            Int tab = UI_box->selected_tab + (shift ? -1 : 1);
            if (tab < 0) tab = 2;
            if (tab >= 3) tab = 0;
            UI_box->set_selected_tab(tab);
        }
        if (!typingShit || !typingShit->hasFocus) {
            if (control && editorKeyJustPressed(&NxKeyList::get_Z) && lastNote) {
                const Ref<Note> undo = lastNote;
                const auto& drawn = *curRenderedNotes->members;
                if (std::find(drawn.begin(), drawn.end(), undo) != drawn.end()) {
                    TRACE("delete note");
                    deleteNote(undo);
                } else {
                    TRACE("add note");
                    addNote(undo);
                }
            }
            if (editorKeyJustPressed(&NxKeyList::get_SPACE)) {
                const Ref<NxSound> song = editorMusic();
                if (song && song->get_playing()) {
                    pauseBoth();
                    claps.clear();
                } else {
                    if (vocals && !sm) vocals->play();
                    if (song) song->play();
                }
            }
            if (editorMusicTime() < 0 || curDecimalBeat < 0) setEditorMusicTime(0);

            const Bool up = editorKeyHeld(&NxKeyList::get_W), down = editorKeyHeld(&NxKeyList::get_S);
            Bool moved = false;
            if (shift) {
                if (editorKeyJustPressed(&NxKeyList::get_W) || editorKeyJustPressed(&NxKeyList::get_S)) {
                    pauseBoth();
                    const Float by = 2 * Conductor::stepCrochet;
                    setEditorMusicTime(editorMusicTime() +
                                       (editorKeyJustPressed(&NxKeyList::get_W) ? -by : by));
                    moved = true;
                }
            } else if (up || down) {
                pauseBoth();
                claps.clear();
                const Float by = 700 * elapsed;
                setEditorMusicTime(editorMusicTime() + (up ? -by : by));
                moved = true;
            }
            if (moved) vocalsToMusic();
        }
    }

    // 18, 19
    _song.set("bpm", tempBpm);
    MusicBeatState::update(elapsed);
    textFocusHeld = NxUIState::hasTextFocus();
}
