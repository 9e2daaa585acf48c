#pragma once
// The chart record turned into the notes of a play, without building any sprite: one entry
// per head note and one per whole step of its hold, in chart order, each with its time,
// lane, side and links. The play state builds its `Note`s from these entries; the benchmark
// and the chart fuzz target walk charts with it too.
//
// A chart is outside input: an entry that is not an array with a numeric time, or whose time
// is not finite, is dropped (one trace line per chart gives the count); a chart whose notes
// and sustain pieces would exceed maxNotes, or whose step length is not a positive number, is
// refused before anything is built. The bound is what a play holds (each entry becomes a
// sprite of some kilobytes), far above the densest real chart.

#include <cstddef>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class ChartWalk {
public:
    ChartWalk() = delete;

    static constexpr std::size_t maxNotes = 30000;

    struct Options {
        Float offset = 0;      // the setting "offset", ms
        Float songOffset = 0;  // the song's offset file, ms
        Float stepCrochet = 0; // ms per step at the chart's tempo
        Bool optimize = false; // the opponent's notes are left out
        std::size_t limit = maxNotes;
    };

    struct Entry {
        Float time = 0;           // ms, never below 0
        Int lane = 0;             // chart lane remainder 4, the sign of the chart lane kept
        Bool mustPress = false;   // the player's side
        Bool isSustain = false;   // a piece of a hold
        Float sustainLength = 0;  // ms, as the chart gives it (heads)
        Bool isParent = false;    // a head whose hold is longer than zero
        std::ptrdiff_t head = -1; // a piece's head entry
        Int spotInLine = 0;       // a piece's index within its hold
    };

    // The entries in chart order: a head, then its pieces. The entry before each is the note
    // it follows (its `prevNote`). Raises rt::Error for a chart over options.limit or a step
    // length that is not a finite number above 0.
    static std::vector<Entry> walk(const rt::Dynamic& song, const Options& options);

    // Indices of entries in ascending time, equal times in chart order.
    static std::vector<std::size_t> timeOrder(const std::vector<Entry>& entries);
};
