// Keys and hit detection: the key listeners, the per-step input pass, the replay look-ups and
// the helpers reachable by name.
//
// Sections: helpers, key events, keyShit, replay look-ups, helpers by name.

#include "source/PlayState.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/math/NxMath.h"
#include "runtime/Error.h"
#include "runtime/RepeatTrace.h"
#include "source/Ana.h"
#include "source/Analysis.h"
#include "source/Boyfriend.h"
#include "source/Conductor.h"
#include "source/Controls.h"
#include "source/KeyBinds.h"
#include "source/ModchartState.h"
#include "source/Note.h"
#include "source/PlayStateChangeables.h"
#include "source/Ratings.h"
#include "source/Replay.h"
#include "source/ReplayIndex.h"
#include "source/VeskEngineData.h"

// ---- helpers ----

namespace {

// The key's own repeats while a lane is held, traced once per hold.
std::array<rt::RepeatTrace, 4> heldAgain;

std::string inputLower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string inputAnimName(const NxSprite& sprite) {
    return sprite.animation->_curAnim ? sprite.animation->get_name().value_or("") : "";
}

bool inputLaneOk(Int lane) {
    return lane >= 0 && lane < 4;
}

// The judgement of a press against the play's own hit window.
std::string inputJudge(Float noteDiff) {
    return Ratings::CalculateRating(noteDiff, std::floor(PlayStateChangeables::safeFrames / 60.0 * 1000));
}

rt::Dynamic inputNearest(Float strumTime, Int lane, Float sustainLength) {
    rt::Dynamic nearest = rt::Dynamic::array();
    nearest.push(strumTime);
    nearest.push(lane);
    nearest.push(sustainLength);
    return nearest;
}

} // namespace

// Notes less than 1 ms apart compare as equal: the difference is truncated to whole ms. An
// insertion sort keeps the chart order among equals and needs no strict ordering.
void PlayState::sortCandidates(std::vector<Ref<Note>>& candidates) {
    for (size_t i = 1; i < candidates.size(); ++i) {
        Ref<Note> current = candidates[i];
        size_t j = i;
        while (j > 0 && std::trunc(current->strumTime - candidates[j - 1]->strumTime) < 0) {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = current;
    }
}

// A hit or stacked note leaves the live notes for good. Killed, no pass sees it again; it
// leaves the group's slots with the others of its pass.
void PlayState::dropNote(const Ref<Note>& note) {
    note->kill();
    if (notes) leftNotes.insert(note.get());
    releaseClipRect(*note);
    note->destroy();
}

// The notes' window flags come from their last update, and the song clock has moved since (the
// step's own advance, a resync, a key that arrives between steps): the player's notes are
// judged again at the position the press is rated on, or a note hittable a step ago would be
// hit past the window.
void PlayState::judgeNotesAtPress() {
    if (!notes) return;
    notes->forEachAlive([](const Ref<Note>& note) {
        if (note->mustPress) note->judgeAtSongPosition();
    });
}

void PlayState::sweepLeftNotes() {
    if (leftNotes.empty()) return;
    if (notes)
        notes->removeWhere([this](const Ref<Note>& note) { return leftNotes.count(note.get()) > 0; }, true);
    leftNotes.clear();
}

Int PlayState::laneOfKey(const display::KeyboardEvent& evt, std::string& name) {
    name = NxKey::toString(evt.keyCode).value_or("null");
    Int lane = -1;
    switch (evt.keyCode) {
    case 37:
        lane = 0;
        break;
    case 40:
        lane = 1;
        break;
    case 38:
        lane = 2;
        break;
    case 39:
        lane = 3;
        break;
    default:
        break;
    }
    static const char* const binds[] = {"leftBind", "downBind", "upBind", "rightBind"};
    const std::string lowered = inputLower(name);
    for (Int i = 0; i < 4; ++i) {
        rt::Dynamic bind = VeskEngineData::setting(binds[i]);
        if (bind.isString() && inputLower(bind.toString()) == lowered) lane = i;
    }
    return lane;
}

// ---- key events ----

void PlayState::releaseInput(Ref<display::KeyboardEvent> evt) {
    if (!evt) return;
    std::string name;
    const Int lane = laneOfKey(*evt, name);
    if (!inputLaneOk(lane)) return;
    keys[size_t(lane)] = false;
    heldAgain[size_t(lane)].end();
}

void PlayState::handleInput(Ref<display::KeyboardEvent> evt) {
    if (!evt || PlayStateChangeables::botPlay || loadRep || paused) return;
    std::string name;
    const Int lane = laneOfKey(*evt, name);
    if (!inputLaneOk(lane)) {
        TRACE("couldn't find a keybind with the code " + name);
        return;
    }
    if (keys[size_t(lane)]) {
        TRACE_REPEAT(heldAgain[size_t(lane)], "ur already holding " + name);
        return;
    }
    keys[size_t(lane)] = true;
    const Float position = Conductor::songPosition;
    Ref<Ana> ana = make<Ana>(position, rt::Dynamic(), false, std::string("miss"), lane);
    // Key presses are recorded like the gamepad's, so the written analysis covers keyboard play.
    if (replayAna) replayAna->anaArray.push_back(ana);

    judgeNotesAtPress();
    std::vector<Ref<Note>> candidates;
    if (notes)
        notes->forEachAlive([&](const Ref<Note>& note) {
            if (note->canBeHit && note->mustPress && !note->tooLate && !note->wasGoodHit &&
                note->noteData == lane)
                candidates.push_back(note);
        });
    sortCandidates(candidates);

    if (candidates.empty()) {
        if (!VeskEngineData::setting("ghost").toBool() && songStarted) {
            noteMiss(lane, nullptr);
            ana->hit = false;
            ana->hitJudge = "shit";
            ana->nearestNote = rt::Dynamic::array();
            health -= 0.1;
        }
        return;
    }

    Ref<Note> chosen;
    for (const Ref<Note>& note : candidates)
        if (!note->isSustainNote) {
            chosen = note;
            break;
        }
    if (!chosen) return;
    for (const Ref<Note>& note : candidates) {
        if (note == chosen || note->isSustainNote) continue;
        const Float difference = note->strumTime - chosen->strumTime;
        if (difference < 2) {
            TRACE("found a stacked/really close note ", difference);
            dropNote(note);
        }
    }

    ana->hit = true;
    ana->hitJudge = inputJudge(position - chosen->strumTime);
    ana->nearestNote = inputNearest(chosen->strumTime, chosen->noteData, chosen->sustainLength);
    goodNoteHit(chosen);
    sweepLeftNotes();
}

// ---- keyShit ----

void PlayState::keyShit() {
    static const char* const laneNames[] = {"left", "down", "up", "right"};
    std::array<bool, 4> hold{}, press{};
    if (Ref<Controls> controls = get_controls()) {
        hold = {controls->get_LEFT(), controls->get_DOWN(), controls->get_UP(), controls->get_RIGHT()};
        press = {controls->get_LEFT_P(), controls->get_DOWN_P(), controls->get_UP_P(),
                 controls->get_RIGHT_P()};
    }
    if (luaModchart)
        for (size_t lane = 0; lane < 4; ++lane)
            if (press[lane] && luaModchart)
                luaModchart->executeState("keyPressed", {rt::Dynamic(std::string(laneNames[lane]))});
    const bool botPlay = PlayStateChangeables::botPlay;
    if (botPlay) hold = press = {};
    const bool anyHold = std::find(hold.begin(), hold.end(), true) != hold.end();
    const bool anyPress = std::find(press.begin(), press.end(), true) != press.end();
    const bool ghost = VeskEngineData::setting("ghost").toBool();

    std::array<Ref<Ana>, 4> anas;
    for (size_t lane = 0; lane < 4; ++lane)
        if (press[lane])
            anas[lane] =
                make<Ana>(Conductor::songPosition, rt::Dynamic(), false, std::string("miss"), Int(lane));

    // The live notes are taken first: hits remove them from the group.
    auto liveNotes = [this]() -> std::vector<Ref<Note>>& {
        inputScratch.clear();
        if (notes) notes->forEachAlive([this](const Ref<Note>& note) { inputScratch.push_back(note); });
        return inputScratch;
    };

    // The notes were judged before this step moved the clock; a walk between frames judges
    // them at each of its stops itself.
    if (generatedMusic && (anyHold || anyPress)) judgeNotesAtPress();
    hitHeldPieces(hold);

    const bool keyboardJustPressed = NxG::keys && NxG::keys->justPressed && NxG::keys->justPressed->get_ANY();
    if (KeyBinds::gamepad && !keyboardJustPressed) {
        if (anyPress && generatedMusic) {
            if (boyfriend) boyfriend->holdTimer = 0;
            std::vector<Ref<Note>> candidates;
            std::array<bool, 4> hasCandidate{};
            for (const Ref<Note>& note : liveNotes()) {
                if (!note->canBeHit || !note->mustPress || note->tooLate || note->wasGoodHit ||
                    !inputLaneOk(note->noteData) || hasCandidate[size_t(note->noteData)])
                    continue;
                hasCandidate[size_t(note->noteData)] = true;
                candidates.push_back(note);
            }
            sortCandidates(candidates);

            std::array<bool, 4> hitLane{};
            if (perfectMode) {
                if (!candidates.empty()) {
                    hitLane[size_t(candidates.front()->noteData)] = true;
                    goodNoteHit(candidates.front());
                }
            } else if (!candidates.empty()) {
                if (!ghost)
                    for (size_t lane = 0; lane < 4; ++lane)
                        if (press[lane] && !hasCandidate[lane]) noteMiss(Int(lane), nullptr);
                for (const Ref<Note>& c : candidates) {
                    const size_t lane = size_t(c->noteData);
                    if (!press[lane] || hitLane[lane]) continue;
                    if (mashViolations != 0) mashViolations -= 1;
                    hitLane[lane] = true;
                    if (scoreTxt) scoreTxt->set_color(NxColor(0xFFFFFFFFu));
                    anas[lane]->hit = true;
                    anas[lane]->hitJudge = inputJudge(Conductor::songPosition - c->strumTime);
                    anas[lane]->nearestNote = inputNearest(c->strumTime, c->noteData, c->sustainLength);
                    goodNoteHit(c);
                }
            }
            // A press that just hit its note is no miss; only the pressed lanes without a hit
            // count when the player is not back to idle.
            if (!idleRuleHolds(anyHold) && !ghost)
                for (size_t lane = 0; lane < 4; ++lane)
                    if (press[lane] && !hitLane[lane]) noteMiss(Int(lane), nullptr);
            applyIdleRule(anyHold);
        }
        if (!loadRep && replayAna)
            for (const Ref<Ana>& ana : anas)
                if (ana) replayAna->anaArray.push_back(ana);
    }

    if (botPlay) botHits();
    inputScratch.clear();
    sweepLeftNotes();

    applyIdleRule(anyHold);

    if (playerStrums)
        playerStrums->forEach([this](const Ref<NxSprite>& spr) {
            const Int lane = spr->ID;
            const bool held = inputLaneOk(lane) && keys[size_t(lane)];
            if (held && inputAnimName(*spr) != "confirm") spr->animation->play(std::string("pressed"));
            if (!held) spr->animation->play(std::string("static"));
            spr->centerOffsets();
            if (inputAnimName(*spr) == "confirm") {
                spr->offset->x -= 13;
                spr->offset->y -= 13;
            }
        });
}

std::array<bool, 4> PlayState::heldLanes() const {
    std::array<bool, 4> hold{};
    if (PlayStateChangeables::botPlay) return hold;
    if (Ref<Controls> controls = get_controls())
        hold = {controls->get_LEFT(), controls->get_DOWN(), controls->get_UP(), controls->get_RIGHT()};
    return hold;
}

// Held sustain pieces in their window.
void PlayState::hitHeldPieces(const std::array<bool, 4>& hold) {
    if (!generatedMusic || std::find(hold.begin(), hold.end(), true) == hold.end()) return;
    inputScratch.clear();
    if (notes) notes->forEachAlive([this](const Ref<Note>& note) { inputScratch.push_back(note); });
    for (const Ref<Note>& note : inputScratch) {
        if (!note->alive || !note->isSustainNote || !note->canBeHit || note->tooLate || !note->mustPress ||
            !note->sustainActive || !inputLaneOk(note->noteData) || !hold[size_t(note->noteData)])
            continue;
        TRACE(note->sustainActive);
        goodNoteHit(note);
    }
    inputScratch.clear();
    sweepLeftNotes();
}

// Bot play and replay playback hit what has reached the receptors. The bot (and the playback
// of its replay) also takes every note whose time has come: a step longer than the hit window
// (a stalled frame, the clock's resync, a script that places its notes a step behind) must not
// make it miss.
void PlayState::botHits() {
    const bool takesDueNotes = botRun();
    inputScratch.clear();
    if (notes) notes->forEachAlive([this](const Ref<Note>& note) { inputScratch.push_back(note); });
    for (const Ref<Note>& note : inputScratch) {
        if (!note->alive || !note->mustPress) continue;
        const bool passed = strumLine && (PlayStateChangeables::useDownscroll ? note->y > strumLine->y
                                                                              : note->y < strumLine->y);
        const bool due = takesDueNotes && note->strumTime <= Conductor::songPosition;
        if (!due && !(passed && (note->canBeHit || note->tooLate))) continue;
        if (loadRep) {
            rt::Dynamic entry = findByTime(note->strumTime);
            if (entry.isNull()) continue;
            TRACE(entry.toString());
        }
        const Float sustainLength = note->sustainLength;
        goodNoteHit(note);
        if (boyfriend) boyfriend->holdTimer = sustainLength;
    }
    inputScratch.clear();
    sweepLeftNotes();
}

Bool PlayState::botRun() const {
    if (!loadRep) return PlayStateChangeables::botPlay;
    return rep && rep->replay.get("botplay") == rt::Dynamic(true);
}

Bool PlayState::idleRuleHolds(Bool anyHold) const {
    if (!boyfriend) return false;
    return boyfriend->holdTimer > Conductor::stepCrochet * 4 * 0.001 &&
           (!anyHold || PlayStateChangeables::botPlay);
}

void PlayState::applyIdleRule(Bool anyHold) {
    if (!idleRuleHolds(anyHold)) return;
    const Ref<NxAnimation>& anim = boyfriend->animation->_curAnim;
    if (!anim) return;
    const std::string name = inputAnimName(*boyfriend);
    const bool sing = name.rfind("sing", 0) == 0;
    const bool miss = name.size() >= 4 && name.compare(name.size() - 4, 4, "miss") == 0;
    if (sing && !miss && anim->curFrame >= 10) boyfriend->dance(idleToBeat);
}

// ---- replay look-ups ----
//
// The replay file keeps 15 significant digits, so a time is found at that precision: a hit at
// 115.384615384615385 ms is the entry read back as 115.384615384615.

rt::Dynamic PlayState::findByTime(Float time) {
    const Int index = findByTimeIndex(time);
    if (index < 0) return rt::Dynamic();
    return rep->replay.get("songNotes").at(size_t(index));
}

Int PlayState::findByTimeIndex(Float time) {
    if (!rep) return -1;
    const rt::Dynamic songNotes = rep->replay.get("songNotes");
    if (!songNotes.isArray()) return -1;
    // Built when playback first asks, and again only for another list.
    if (!replayIndex || !replayIndex->indexes(songNotes))
        replayIndex = std::make_shared<ReplayIndex>(songNotes);
    return replayIndex->find(time);
}

// ---- helpers by name ----

std::optional<std::string> PlayState::getKey(Int charCode) {
    for (const auto& [name, code] : NxKey::names())
        if (code == charCode) return name;
    return std::nullopt;
}

Bool PlayState::NearlyEquals(Float value1, Float value2, Float unimportantDifference) {
    return std::fabs(NxMath::roundDecimal(value1, 1) - NxMath::roundDecimal(value2, 1)) <
           unimportantDifference;
}

Int PlayState::getKeyPresses(Ref<Note>) {
    Int count = 0;
    if (notes)
        notes->forEachAlive([&count](const Ref<Note>& note) {
            if (note->canBeHit && note->mustPress && !note->tooLate) ++count;
        });
    return count == 1 ? 2 : count;
}

void PlayState::noteCheck(std::vector<Bool> controlArray, Ref<Note> note) {
    if (!note) return;
    note->rating = inputJudge(Conductor::songPosition - note->strumTime);
    if (inputLaneOk(note->noteData) && size_t(note->noteData) < controlArray.size() &&
        controlArray[size_t(note->noteData)])
        goodNoteHit(note, mashing > getKeyPresses(note));
}
