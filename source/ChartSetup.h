#pragma once
// The chart editor's timing model, kept apart from its sprites so that it runs on any chart
// without a screen: the tempo segments of the chart's tempo map, the song's length in whole
// beats, the number of section grid sprites for a length, the length of a chart that has no
// audio, and the section times that follow from the segments.
//
// The length scan asks, for beats 0, 1, 2, ..., when each beat starts and stops at the first
// beat that starts after the song's end. A beat inside no segment (a chart without tempo
// events) starts as if the chart's "bpm" held from beat 0. The scan is computed run by run in
// closed form, not beat by beat.

#include <functional>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class ChartSetup {
public:
    ChartSetup() = delete;

    static constexpr Int SCAN_BEATS = 9000000;   // beats 0 to 8,999,999
    static constexpr Int EXTRA_SECTIONS = 1920;  // section sprites past the song's end
    static constexpr Int MAX_SECTIONS = 20000;   // over three hours at any tempo the grid shows
    static constexpr Float SECTION_PIXELS = 640; // one section sprite's height

    // Puts the chart's tempo map (TempoMap::segments) in TimingStruct::AllTimings: the play
    // screen's, so that the grid and the song clock follow the tempo the chart plays at.
    static void buildSegments(const rt::Dynamic& song);

    struct Length {
        Int beats = 0;             // the last beat that starts within the song
        Bool usedChartBpm = false; // some beat of the scan had no segment
    };
    // The scan over the current segments for a song of lengthMs milliseconds, over beats
    // 0 to scanBeats - 1.
    static Length lengthInBeats(Float lengthMs, Float chartBpm, Int scanBeats = SCAN_BEATS);
    // When the scan has beat start: from its segment, else from the chart's tempo at beat 0.
    static Float beatStart(Float beat, Float chartBpm, Bool* usedChartBpm = nullptr);

    // floor(targetY / 640 + 0.5) + 1920, at most MAX_SECTIONS (capped set when it was cut);
    // 0 for a target that is not a number or a count that is not positive.
    static Int sectionSpriteCount(Float targetY, Bool* capped = nullptr);

    // The length to lay out when no instrumental plays: the end of the chart's last note (time
    // plus sustain) and one section (four beats) at the chart's "bpm". Never NaN or negative.
    static Float silentLength(const rt::Dynamic& song);

    // One chart note as the grid shows it: lane x, time y at the zoom (both floored), and the
    // height of its sustain bar (drawn only for a sustain above 0).
    struct GridNote {
        rt::Dynamic entry; // the chart's own note array
        Float time = 0;
        Int lane = 0;
        Float sustain = 0;
        Float x = 0, y = 0;
        Float barHeight = 0;
    };
    // One note array's values and place, all of GridNote but the entry; a missing element
    // reads as 0.
    static void placeNote(const rt::Array& entry, Float zoom, Int gridSize, GridNote& into);
    // Every note of every section in chart order; entries that are not note arrays are passed
    // over.
    static void layoutNotes(const rt::Dynamic& song, Float zoom, Int gridSize,
                            const std::function<void(const GridNote&)>& visit);

    // Whether a section holds something of the chart's own: a note (any entry), a tempo
    // change, the alternate animation or the opponent's camera (the sections the editor
    // appends have neither).
    static Bool sectionHasContent(const rt::Dynamic& section);
    // How many of the chart's sections its file keeps: every one up to the last that has
    // content or that the editor did not append (appended), wherever the song ends. Only the
    // empty sections the grid added past the chart's own are left out, so a chart saved
    // unedited keeps its own sections, every one.
    static size_t writtenSectionCount(const rt::Dynamic& song,
                                      const std::function<Bool(const rt::Dynamic&)>& appended);

    // Each section's "startTime" from the segment holding its first beat (four beats a
    // section), the previous section's "endTime" set to it and its own left open. Stops at the
    // first section whose beat no segment holds and answers false; true when all were set.
    static Bool recalculateSectionTimes(const rt::Dynamic& song);
};
