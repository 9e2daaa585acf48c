#pragma once
// The tempo segment at a song position, found by a binary search when the segments lie in time
// order without overlap (as every builder of the list makes them), so a frame's look-up does
// not walk thousands of segments. The order is checked once per change of the list: one made
// through TimingStruct's builders, or one seen in its storage, its length or its last two
// segments, which the builders close in place.

#include <optional>
#include <vector>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

class TimingStruct;

class SegmentSearch {
public:
    SegmentSearch() = delete;

    // The segment whose [startTime, startTime + length) seconds hold the position in ms, or
    // null when none does; nullopt when the list is not in order, for the caller's own walk.
    static std::optional<Ref<TimingStruct>> atTimestamp(const std::vector<Ref<TimingStruct>>& segments,
                                                        Float msPosition);

    // The builders' changes: the order is checked again at the next look-up.
    static void forget();

    // Segments read by order checks, for the tests' bound on a frame's work.
    static std::size_t segmentsChecked;
};
