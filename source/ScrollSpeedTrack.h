#pragma once
// The "Scroll Speed Change" events of a chart by position, for the play's frame: the speed at a
// beat is the value of the event that comes last in the list among those placed before that
// beat, as a scan over the whole list gives it, found with a remembered place instead of a scan
// (and reflection) of every event on every frame.

#include <cstddef>
#include <optional>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class ScrollSpeedTrack {
public:
    explicit ScrollSpeedTrack(const rt::Dynamic& events);

    // Whether this track was built from this very list, as long as it is.
    bool tracks(const rt::Dynamic& events) const;
    // The speed the events set at the beat; nullopt when none lies before it.
    std::optional<Float> speedAt(Float beat);

    // Events read while building tracks, for the tests' bound on a frame's work.
    static std::size_t eventsRead;

private:
    struct Change {
        Float position = 0;
        std::size_t index = 0; // in the list
        rt::Dynamic value;
    };
    rt::Dynamic list;
    std::size_t size = 0;
    std::vector<Change> byPosition; // ascending; list order among equal positions
    // latest[k]: the change that comes last in the list among byPosition[0..k].
    std::vector<std::size_t> latest;
    std::size_t before = 0; // changes before the beat last asked
};
