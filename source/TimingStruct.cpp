/*
 * Keeps the list of tempo segments in use and finds the one covering a beat or a song position in
 * milliseconds. The methods that change the list also make SegmentSearch forget what it holds, so
 * code that edits the list directly has to do the same. A lookup that matches no segment gives
 * null.
 */
#include "source/TimingStruct.h"

#include <limits>
#include <utility>

#include "runtime/Error.h"
#include "runtime/RepeatTrace.h"
#include "source/SegmentSearch.h"

namespace {
constexpr Float kInfinity = std::numeric_limits<Float>::infinity();
// A countdown asks for negative positions frame after frame: traced once per run.
rt::RepeatTrace outOfSegs;
} // namespace

std::vector<Ref<TimingStruct>> TimingStruct::AllTimings;

void TimingStruct::construct(Float startBeat_, Float bpm_, Float endBeat_, Float offset) {
    Object::construct();
    bpm = bpm_;
    startBeat = startBeat_;
    // An end of -1 means open. The length starts infinite whatever the end, so whoever closes a
    // segment must set its length as well.
    endBeat = endBeat_ == -1 ? kInfinity : endBeat_;
    startTime = offset;
    length = kInfinity;
}

void TimingStruct::addTiming(Float startBeat, Float bpm, Float endBeat, Float offset) {
    AllTimings.push_back(make<TimingStruct>(startBeat, bpm, endBeat, offset));
    SegmentSearch::forget();
}

void TimingStruct::clearTimings() {
    outOfSegs.end();
    AllTimings = {};
    SegmentSearch::forget();
}

void TimingStruct::setTimings(std::vector<Ref<TimingStruct>> segments) {
    outOfSegs.end();
    AllTimings = std::move(segments);
    SegmentSearch::forget();
}

Ref<TimingStruct> TimingStruct::getTimingAtBeat(Float beat) {
    // Both ends count, so the earlier segment wins a shared beat: with 0 to 8 and 8 onward, beat 8
    // gives the first.
    for (const auto& segment : AllTimings)
        if (segment->startBeat <= beat && beat <= segment->endBeat) return segment;
    return nullptr;
}

Ref<TimingStruct> TimingStruct::getTimingAtTimestamp(Float msPosition) {
    // Asked every frame: a list in time order is searched, which finds the same segment.
    const std::optional<Ref<TimingStruct>> found = SegmentSearch::atTimestamp(AllTimings, msPosition);
    if (found && *found) {
        outOfSegs.end();
        return *found;
    }
    // Only an empty result leads to the walk; a null segment inside it already means none matches.
    if (!found)
        for (const auto& segment : AllTimings)
            if (segment->startTime * 1000 <= msPosition &&
                msPosition < (segment->startTime + segment->length) * 1000) {
                outOfSegs.end();
                return segment;
            }
    TRACE_REPEAT(outOfSegs, "Apparently ", msPosition, " is out of any segs");
    return nullptr;
}
