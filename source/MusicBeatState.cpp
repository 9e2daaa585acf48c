/*
 * Keeps a screen in time with the song. Each update advances the step and beat counters through
 * BeatSteps, derives the fractional beat and Conductor::crochet from the tempo data, handles the
 * rainbow and the frame-rate cap, and runs the kit's update last, so that it sees the new values.
 * stepHit passes every fourth step on to beatHit, the empty hook for subclasses. Settings are read
 * again each frame, so a change takes effect on the running screen.
 */
#include "source/MusicBeatState.h"

#include <utility>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Browser.h"
#include "runtime/Regex.h"
#include "source/BeatSteps.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/PlayerSettings.h"
#include "source/TimingStruct.h"
#include "source/VeskEngineData.h"

Int MusicBeatState::currentColor = 0;

void MusicBeatState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    skippedFrames = 0;
    array = {0xFF9400D3u, 0xFF4B0082u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFF00u, 0xFFFF7F00u, 0xFFFF0000u};
    lastBeat = lastStep = 0;
    curStep = curBeat = 0;
    curDecimalBeat = 0;
    NxUIState::construct(std::move(transIn_), std::move(transOut_));
}

void MusicBeatState::create() {
    // Segments left by an earlier song would otherwise steer updateDecimalBeat; with fewer than
    // two it works from Conductor::bpm alone.
    TimingStruct::clearTimings();
    if (Main* main = Main::find()) main->setFPSCap(VeskEngineData::setting("fpsCap").toFloat());
    if (transIn) TRACE("reg ", transIn->region ? transIn->region->toString() : std::string("null"));
    NxUIState::create();
}

void MusicBeatState::update(Float elapsed) {
    BeatSteps::advance(*this);
    updateDecimalBeat();
    updateRainbow();
    updateFPSCap();
    NxUIState::update(elapsed);
}

void MusicBeatState::updateDecimalBeat() {
    const Float pos = Conductor::songPosition;
    if (pos < 0) {
        curDecimalBeat = 0;
    } else if (TimingStruct::AllTimings.size() < 2) {
        // At 120 bpm and 3000 ms this is 2 beats a second times 3 seconds, beat 6, with a beat
        // length of 500 ms.
        curDecimalBeat = (Conductor::bpm / 60) * (pos / 1000);
        Conductor::crochet = 60 / Conductor::bpm * 1000;
    } else if (Ref<TimingStruct> seg = TimingStruct::getTimingAtTimestamp(pos)) {
        Conductor::crochet = 60 / seg->bpm * 1000;
        // startTime is in seconds, the position in milliseconds. In a 180 bpm segment starting at
        // 10 s on beat 20, position 12000 gives 2 * 3 + 20 = 26.
        curDecimalBeat = (pos / 1000 - seg->startTime) * (seg->bpm / 60) + seg->startBeat;
    }
    // With no segment under the position (a gap, or before the first one) the last beat and
    // beat length stay.
}

void MusicBeatState::updateRainbow() {
    // From 0 the counter needs six frames to reach 6, so the colour changes on every seventh
    // frame.
    if (VeskEngineData::setting("fpsRain").toBool() && skippedFrames >= 6) {
        // The index is left one past the end after the last colour, so it must wrap before the
        // array is read.
        if (currentColor >= static_cast<Int>(array.size())) currentColor = 0;
        if (Main* main = Main::find())
            main->changeFPSColor(static_cast<Int>(array[static_cast<size_t>(currentColor)].value));
        currentColor += 1;
        skippedFrames = 0;
    } else {
        skippedFrames += 1;
    }
}

void MusicBeatState::updateFPSCap() {
    const rt::Dynamic cap = VeskEngineData::setting("fpsCap");
    if (cap.isNull()) return;
    const Float value = cap.toFloat();
    Main* main = Main::find();
    // A cap above 290 is ignored here, and one already in force is not set again each frame.
    if (main && value <= 290 && value != main->getFPSCap()) main->setFPSCap(value);
}

Int MusicBeatState::updateCurStep() {
    return BeatSteps::stepAtSongPosition();
}

void MusicBeatState::updateBeat() {
    lastBeat = curBeat;
    // floor also rounds down below zero: step 7 gives beat 1 and step -1 gives beat -1, where
    // integer division would give 0.
    curBeat = rt::floatToInt(std::floor(curStep / 4.0));
}

void MusicBeatState::stepHit() {
    if (curStep % 4 == 0) beatHit();
}

void MusicBeatState::beatHit() {}

Ref<Controls> MusicBeatState::get_controls() const {
    return PlayerSettings::player1 ? PlayerSettings::player1->controls : nullptr;
}

void MusicBeatState::fancyOpenURL(const std::string& url) {
    rt::Regex scheme("^https?://");
    app::openURL(scheme.match(url) ? url : "http://" + url);
}

RT_REFLECT(MusicBeatState, "MusicBeatState", NxUIState) {
    r.field("lastBeat", &MusicBeatState::lastBeat);
    r.field("lastStep", &MusicBeatState::lastStep);
    r.field("curStep", &MusicBeatState::curStep);
    r.field("curBeat", &MusicBeatState::curBeat);
    r.field("curDecimalBeat", &MusicBeatState::curDecimalBeat);
    r.field("skippedFrames", &MusicBeatState::skippedFrames);
}
