#pragma once
// The song clock: the tempo and the beat and step lengths derived from it, the position in
// the song, the hit window derived from the safe-frames setting, and the tempo changes of
// the loaded chart. Statics only, used on the game thread.

#include <optional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"
#include "source/BpmChangeEntry.h"

class Conductor {
public:
    Conductor() = delete;

    static Float bpm;          // beats per minute
    static Float crochet;      // milliseconds per beat
    static Float stepCrochet;  // milliseconds per step, a quarter beat
    static Float songPosition; // milliseconds; negative before the song starts
    static Float lastSongPos;
    static Int safeFrames;       // hit window in frames at 60 Hz
    static Float safeZoneOffset; // hit window in whole milliseconds
    static Float timeScale;      // safeZoneOffset / 166: the scale of the judgement windows
    // The tempo changes the loaded chart's sections give. Steps are not counted from it: the
    // chart's tempo map (TempoMap) takes these changes where the chart says its tempo there.
    static std::vector<BpmChangeEntry> bpmChangeMap;

    // Sets the tempo and the beat and step lengths; the flag is accepted and ignored. A tempo
    // of 0 gives infinite lengths.
    static void changeBPM(Float newBpm, bool recalcFlag = true);
    // Recomputes the hit window from the setting "frames" of NxG.save.
    static void recalculateTimings();
    // The safe frames a stored value holds (the setting "frames", a replay's "sf"), truncated
    // like any Int setting; none when it is no number or outside what the options menu can
    // set (1 to 20), since a window of 0, a negative one or one of hours is no hit window.
    static std::optional<Int> checkedSafeFrames(const rt::Dynamic& frames);
    // Rebuilds bpmChangeMap from the chart record's sections (fields read by name).
    static void mapBPMChanges(const rt::Dynamic& song);
    // The tempo changes of the chart record's sections, as mapBPMChanges finds them: only
    // changes the tempo rule (TempoChange) lets play, none when the chart's own tempo does not.
    static std::vector<BpmChangeEntry> sectionChanges(const rt::Dynamic& song);

    // The printed form of a tempo map, as the trace shows it.
    static std::string describe(const std::vector<BpmChangeEntry>& map);
};
