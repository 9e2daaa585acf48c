#pragma once
// The tempo map of a chart, built once as the chart loads: the tempo segments (TimingStruct)
// that set the song clock's tempo and that its steps and beats are counted from, so that the
// two never disagree.
//
// A chart says where its tempo changes in its "BPM Change" events, on its sections
// (`changeBPM` and `bpm`), or both. The events are the map as soon as they say more than the
// starting tempo: an event anywhere but beat 0, or one whose tempo is not the chart's `bpm`
// (of the events that are played: see segments). The chart editor keeps its tempo there (its
// sections never change it), so a chart it saved plays as it showed it. Otherwise (no event,
// or only the "Init BPM" at beat 0 that the pack's charts and a chart the editor starts carry)
// the sections' changes are the map.

#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"
#include "runtime/Object.h"

class TimingStruct;

class TempoMap {
public:
    TempoMap() = delete;

    // The chart's segments, in beat order, in a list of their own (TimingStruct::setTimings
    // puts it in use). From the events: one segment per event whose type is "BPM Change", in
    // the order of their beats whatever the list's, each closing the one before it; of events
    // at one beat the later in the list holds from there. An event that cannot play
    // (TempoChange: a position that is no beat from 0 up, a tempo outside the playable range)
    // is passed over: the play screen's check refuses a chart holding one, but the map is also
    // built where no check ran (the chart editor before it drops such events). Before the first
    // event when it lies past beat 0, one segment of the chart's `bpm` from beat 0 (when that
    // tempo plays). From the sections (Conductor::sectionChanges), when the chart's tempo
    // plays: that tempo from beat 0, then one segment per change at its section's first beat;
    // a change the rule refuses (a tempo such as "1,5", "150x", true or 6000), or one at a beat
    // before the last change, is passed over, and of two at one beat the later holds. When the
    // sections give no change, the events are read as above.
    static std::vector<Ref<TimingStruct>> segments(const rt::Dynamic& song);

    // Whether the chart's "BPM Change" events say more than the starting tempo.
    static Bool eventsChangeTempo(const rt::Dynamic& song);
};
