// The live notes: spawning, the start from a later time, and the note pass (placement and
// clipping in both scroll directions, opponent hits, receptor follow, late notes).
//
// Sections: helpers, spawning and the later start, the chart judged between frames, the note
// pass.

#include "source/PlayState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxRect.h"
#include "runtime/Error.h"
#include "source/Character.h"
#include "source/Conductor.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

// The lane of a note; a negative chart lane keeps its sign in noteData.
size_t passLane(const Note& note) {
    return size_t(std::abs(note.noteData));
}

Ref<NxSprite> passMember(const Ref<NxTypedGroup<NxSprite>>& group, size_t index) {
    if (!group || !group->members || index >= group->members->size()) return nullptr;
    return group->members->at(index);
}

std::string passAnimName(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

bool passEndsWith(const std::string& text, const char* tail) {
    const std::string t(tail);
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

} // namespace

void PlayState::setNotesCameras(const ArrayRef<Ref<NxCamera>>& cameras) {
    if (notes) notes->set_cameras(cameras);
}

// A note's clip rectangle comes from the pool; the note keeps one while it is live and gives
// it back when it leaves.
void PlayState::releaseClipRect(Note& note) {
    if (NxRect* rect = note.clipRect) {
        note.set_clipRect(nullptr);
        rect->put();
    }
}

// ---- spawning and the later start ----

// Every note within the lead joins, up to the live count: one a step would leave a slow
// frame's notes behind the music for good (at two frames a second, a chart of four notes a
// second), and all of them would make a chart of thousands of notes in a moment thousands of
// live sprites, each placed on every step until it is judged.
Bool PlayState::joinsNow(const Note& note, Int live) const {
    const Float ahead = note.strumTime - Conductor::songPosition;
    if (!(ahead < 3500)) return false;
    if (live < kMostLiveNotes) return true;
    if (ahead > 0) return false;
    if (!note.mustPress || PlayStateChangeables::botPlay || loadRep) return true;
    return ahead < -Conductor::safeZoneOffset; // to be missed in this step's pass
}

void PlayState::spawnDueNotes() {
    if (!notes) return;
    sweepLeftNotes();
    if (unspawnNotes.empty()) return;
    Int live = notes->length; // the swept group holds its live notes alone
    size_t due = 0;
    while (due < unspawnNotes.size() && unspawnNotes[due] && joinsNow(*unspawnNotes[due], live)) {
        notes->add(unspawnNotes[due++]);
        ++live;
    }
    unspawnNotes.erase(unspawnNotes.begin(), unspawnNotes.begin() + std::ptrdiff_t(due));
}

// ---- the chart judged between frames ----

void PlayState::judgeChartUntil(Float target) {
    if (!generatedMusic || !notes || !std::isfinite(target)) return;
    if (!(target > chartJudgedTo)) {
        chartJudgedTo = target; // the clock went back (a resync, a seek): judged from here on
        return;
    }
    // The times at which a note is due, in order: the live notes' and those still to join.
    // Only the chart's own notes count, so the walk is as long as the chart, whatever the gap.
    std::vector<Float> times;
    auto take = [&](const Ref<Note>& note) {
        if (note && note->strumTime > chartJudgedTo && note->strumTime <= target)
            times.push_back(note->strumTime);
    };
    notes->forEachAlive(take);
    for (const Ref<Note>& note : unspawnNotes) {
        if (note && note->strumTime > target) break; // in time order
        take(note);
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // A dense chart under a very long frame stops fewer times, evenly: each stop's pass costs
    // the live notes, so the stops times the notes live at them are bounded (2,048 stops over
    // a few dozen live notes, 256 over the most), and a note between two stops is judged at
    // the next.
    constexpr size_t kMostStops = 2048, kFewestStops = 256, kWalkPasses = kMostStops * 64;
    const size_t live =
        std::max(size_t(std::max(notes->length, Int(0))), std::min(times.size(), size_t(kMostLiveNotes)));
    const size_t mostStops = std::clamp(kWalkPasses / std::max(live, size_t(1)), kFewestStops, kMostStops);
    if (times.size() > mostStops) {
        const size_t stride = (times.size() + mostStops - 1) / mostStops;
        std::vector<Float> kept;
        for (size_t i = stride - 1; i < times.size(); i += stride)
            kept.push_back(times[i]);
        times = std::move(kept);
    }
    times.push_back(target);

    const Float position = Conductor::songPosition;
    const Ref<PlayState> self =
        std::static_pointer_cast<PlayState>(shared_from_this()); // a hook may end the play
    for (Float time : times) {
        if (paused || !canPause || (NxG::game && NxG::game->_requestedState != self)) break;
        Conductor::songPosition = time;
        chartJudgedTo = time;
        spawnDueNotes();
        notes->forEachAlive([](const Ref<Note>& note) { note->judgeAtSongPosition(); });
        runNotePass();
        if (!inCutscene && songStarted) {
            if (PlayStateChangeables::botPlay)
                botHits();
            else
                hitHeldPieces(heldLanes());
        }
    }
    Conductor::songPosition = position;
    chartJudgedTo = target;
}

void PlayState::placeNotesFromStartTime() {
    if (!notes) return;
    const Float speed = NxMath::roundDecimal(Note::scrollSpeed(), 2);
    std::vector<Ref<Note>> kept;
    kept.reserve(unspawnNotes.size());
    sweepLeftNotes();
    Int live = notes->length;
    for (const Ref<Note>& note : unspawnNotes) {
        if (!note) continue;
        const Float ahead = note->strumTime - startTime;
        // A note dropped without a destroy would keep its pooled points in use for good.
        if (ahead <= 0) {
            note->destroy();
            continue;
        }
        if (ahead < 3500 && live < kMostLiveNotes && kept.empty()) {
            ++live;
            const size_t lane = passLane(*note);
            Ref<NxSprite> receptor = passMember(note->mustPress ? playerStrums : strumLineNotes, lane);
            const Float receptorY = receptor ? receptor->y : strumLine->y;
            note->y = receptorY + 0.45 * (startTime - note->strumTime) * speed - note->noteYOff;
            notes->add(note);
            continue;
        }
        kept.push_back(note);
    }
    unspawnNotes = std::move(kept);
}

// ---- the note pass ----

void PlayState::runNotePass() {
    if (!notes) return;
    // Taken first: the pass removes notes from the group, which would skip the next one.
    passScratch.clear();
    notes->forEachAlive([this](const Ref<Note>& note) { passScratch.push_back(note); });
    notesPassed += passScratch.size();
    // In time order (the group's order is its drawing order): a step that finds several notes
    // late misses them in the order they came due.
    std::stable_sort(passScratch.begin(), passScratch.end(),
                     [](const Ref<Note>& a, const Ref<Note>& b) { return a->strumTime < b->strumTime; });
    for (const Ref<Note>& note : passScratch)
        if (note->alive && note->exists) notePass(note);
    passScratch.clear();
    sweepLeftNotes();
}

void PlayState::notePass(const Ref<Note>& daNote) {
    Note& n = *daNote;
    const size_t lane = passLane(n);

    n.set_visible(!n.tooLate);
    n.active = !n.tooLate;

    if (!n.modifiedByLua) {
        Ref<NxSprite> r = passMember(n.mustPress ? playerStrums : strumLineNotes, lane);
        Ref<NxSprite> m = passMember(strumLineNotes, lane);
        const Float receptorY = r ? r->y : strumLine->y;
        const Float mY = m ? m->y : strumLine->y;
        const Float d =
            0.45 * (Conductor::songPosition - n.strumTime) * NxMath::roundDecimal(Note::scrollSpeed(), 2);
        const Float half = Note::swagWidth / 2;
        Ref<Note> prev = n.get_prevNote();
        const bool hitCondition = !n.mustPress || n.wasGoodHit || (prev && prev->wasGoodHit && !n.canBeHit);
        if (PlayStateChangeables::useDownscroll) {
            n.y = receptorY + d - n.noteYOff;
            if (n.isSustainNote) {
                if (passEndsWith(passAnimName(n), "end") && prev)
                    n.y += prev->height;
                else
                    n.y += n.height / 2;
                if (PlayStateChangeables::botPlay ||
                    (hitCondition && n.y - n.offset->y * n.scale->y + n.height >= strumLine->y + half)) {
                    NxRect* rect = n.clipRect ? n.clipRect : NxRect::get();
                    rect->x = 0;
                    rect->y = 0;
                    rect->width = n.frameWidth * 2;
                    rect->height = (mY + half - n.y) / n.scale->y;
                    rect->y = n.frameHeight - rect->height;
                    n.set_clipRect(rect);
                }
            }
        } else {
            n.y = receptorY - d + n.noteYOff;
            if (n.isSustainNote) {
                n.y -= n.height / 2;
                if (PlayStateChangeables::botPlay ||
                    (hitCondition && n.y + n.offset->y * n.scale->y <= strumLine->y + half)) {
                    NxRect* rect = n.clipRect ? n.clipRect : NxRect::get();
                    rect->x = 0;
                    rect->y = (mY + half - n.y) / n.scale->y;
                    rect->width = n.width / n.scale->x;
                    rect->height = n.height / n.scale->y - rect->y;
                    n.set_clipRect(rect);
                }
            }
        }
    }

    if (!n.mustPress && n.wasGoodHit) {
        std::string alt;
        rt::Dynamic sections = SONG.get("notes");
        const Int section = rt::floatToInt(std::floor(curStep / 16.0));
        if (section >= 0 && size_t(section) < sections.size() &&
            sections.at(size_t(section)).get("altAnim").toBool())
            alt = "-alt";
        if (dad && lane < dataSuffix.size()) dad->playAnim("sing" + dataSuffix[lane] + alt, true);
        if (VeskEngineData::setting("cpuStrums").toBool() && cpuStrums) {
            const Int id = Int(lane);
            cpuStrums->forEach([id](const Ref<NxSprite>& spr) {
                if (spr->ID == id) spr->animation->play(std::string("confirm"), true);
                if (passAnimName(*spr) == "confirm") {
                    spr->centerOffsets();
                    spr->offset->x -= 13;
                    spr->offset->y -= 13;
                } else {
                    spr->centerOffsets();
                }
            });
        }
        if (luaModchart)
            luaModchart->executeState("playerTwoSing",
                                      {rt::Dynamic(Int(lane)), rt::Dynamic(Conductor::songPosition)});
        if (dad) dad->holdTimer = 0;
        if (SONG.get("needsVoices").toBool() && vocals) vocals->set_volume(1);
        n.active = false;
        dropNote(daNote);
        return;
    }

    if (!n.modifiedByLua) {
        Ref<NxSprite> r;
        if (n.mustPress)
            r = passMember(playerStrums, lane);
        else if (!n.wasGoodHit)
            r = passMember(strumLineNotes, lane);
        if (r) {
            n.set_visible(r->visible);
            n.x = r->x;
            if (n.sustainActive) n.set_alpha(r->alpha);
            n.modAngle = r->angle;
        }
    }

    if (n.isSustainNote) n.x += n.width / 2 + 20;

    if (n.mustPress && n.tooLate) {
        // The bot hits a late note in its own pass, which follows this one when it runs; the
        // playback of its replay those it recorded.
        if (botRun() && !inCutscene && songStarted && (!loadRep || !findByTime(n.strumTime).isNull())) return;
        if (n.isSustainNote && n.wasGoodHit) {
            dropNote(daNote);
            return;
        }
        if (loadRep && n.isSustainNote && !findByTime(n.strumTime).isNull()) {
            totalNotesHit += 1;
        } else {
            if (!n.isSustainNote) health -= 0.1;
            if (vocals) vocals->set_volume(0);
            if (theFunne && !n.isSustainNote) noteMiss(n.noteData, daNote);
            Ref<Note> parent = n.get_parent();
            if (n.isParent) {
                health -= 0.2;
                TRACE("hold fell over at the start");
                for (const Ref<Note>& child : n.children) {
                    if (!child) continue;
                    child->set_alpha(0.3);
                    child->sustainActive = false;
                    TRACE(child->alpha);
                }
            } else if (n.isSustainNote && !n.wasGoodHit && n.sustainActive && parent &&
                       size_t(n.spotInLine) != parent->children.size()) {
                health -= 0.2;
                TRACE("hold fell over at ", n.spotInLine);
                for (const Ref<Note>& child : parent->children) {
                    if (!child) continue;
                    child->set_alpha(0.3);
                    child->sustainActive = false;
                    if (!loadRep) TRACE(child->alpha);
                }
                if (parent->wasGoodHit) misses += 1;
                updateAccuracy();
            }
        }
        n.set_visible(false);
        dropNote(daNote);
    }
}
