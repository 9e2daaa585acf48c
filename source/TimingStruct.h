#pragma once
// One tempo segment of the loaded chart, located in beats and in seconds, and the list of
// the chart's segments with lookups by beat and by song position. The builders append the
// segments in beat order and close each one when the next begins.

#include <vector>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

class TimingStruct : public rt::Object {
public:
    // An endBeat of exactly -1 leaves the end open (infinite).
    void construct(Float startBeat, Float bpm, Float endBeat, Float offset);

    Float bpm = 0;
    Float startBeat = 0;
    Float endBeat = 0;   // inclusive
    Float startTime = 0; // seconds
    Float length = 0;    // seconds

    static std::vector<Ref<TimingStruct>> AllTimings;

    static void addTiming(Float startBeat, Float bpm, Float endBeat, Float offset);
    static void clearTimings();
    // Replaces the list with segments built elsewhere (a chart's tempo map).
    static void setTimings(std::vector<Ref<TimingStruct>> segments);
    // The first segment whose beats [startBeat, endBeat] hold beat, or null.
    static Ref<TimingStruct> getTimingAtBeat(Float beat);
    // The first segment whose time [startTime, startTime + length) holds the position given
    // in milliseconds; null after a trace line when none does.
    static Ref<TimingStruct> getTimingAtTimestamp(Float msPosition);
};
