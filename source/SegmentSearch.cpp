/*
 * Finds the tempo segment at a position in milliseconds by binary search, which is valid only on a
 * sorted list without overlap. A linear pass proves that order, and its result is kept with a
 * small fingerprint of the list. A look-up repeats the pass only when the fingerprint no longer
 * fits or forget() was called. One list is remembered at a time, in state shared by all callers,
 * so switching between two lists checks again at each switch.
 */
#include "source/SegmentSearch.h"

#include <algorithm>
#include <cmath>

#include "source/TimingStruct.h"

std::size_t SegmentSearch::segmentsChecked = 0;

namespace {

// Holds addresses only to compare them; they are never followed. A change in the middle of the
// list leaves the fingerprint matching, so whoever makes one has to call forget().
struct Checked {
    const void* data = nullptr;
    std::size_t size = 0;
    const TimingStruct* last = nullptr;
    Float lastStart = 0, lastLength = 0, beforeLastLength = 0;
    bool ordered = false;

    bool describes(const std::vector<Ref<TimingStruct>>& segments) const {
        if (segments.data() != static_cast<const void*>(data) || segments.size() != size) return false;
        if (size == 0) return true;
        const TimingStruct& tail = *segments.back();
        return &tail == last && tail.startTime == lastStart && tail.length == lastLength &&
               (size < 2 || segments[size - 2]->length == beforeLastLength);
    }
};

Checked checked;
bool forgotten = true;

// Each segment starts where the one before ends or later, in the milliseconds the look-up
// compares, and every bound is a number.
bool inOrder(const std::vector<Ref<TimingStruct>>& segments) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        ++SegmentSearch::segmentsChecked;
        const TimingStruct* s = segments[i].get();
        // Written as a negated comparison so that a NaN length is refused along with a negative
        // one.
        if (!s || std::isnan(s->startTime * 1000) || std::isnan((s->startTime + s->length) * 1000) ||
            !(s->length >= 0))
            return false;
        if (i + 1 < segments.size()) {
            const TimingStruct* next = segments[i + 1].get();
            if (!next || !((s->startTime + s->length) * 1000 <= next->startTime * 1000) ||
                !(s->startTime * 1000 <= next->startTime * 1000))
                return false;
        }
    }
    return true;
}

} // namespace

void SegmentSearch::forget() {
    forgotten = true;
}

std::optional<Ref<TimingStruct>> SegmentSearch::atTimestamp(const std::vector<Ref<TimingStruct>>& segments,
                                                            Float msPosition) {
    if (forgotten || !checked.describes(segments)) {
        forgotten = false;
        checked = Checked{};
        checked.data = segments.data();
        checked.size = segments.size();
        if (!segments.empty() && segments.back()) {
            checked.last = segments.back().get();
            checked.lastStart = segments.back()->startTime;
            checked.lastLength = segments.back()->length;
            if (segments.size() > 1 && segments[segments.size() - 2])
                checked.beforeLastLength = segments[segments.size() - 2]->length;
        }
        checked.ordered = inOrder(segments);
    }
    // NaN compares false with everything, so the search below could not place it.
    if (!checked.ordered || std::isnan(msPosition)) return std::nullopt;
    // The last segment starting at or before the position is the only one that can hold it.
    const auto after =
        std::upper_bound(segments.begin(), segments.end(), msPosition,
                         [](Float ms, const Ref<TimingStruct>& s) { return ms < s->startTime * 1000; });
    if (after == segments.begin()) return Ref<TimingStruct>();
    const Ref<TimingStruct>& candidate = *(after - 1);
    // The end is exclusive and gaps hold nothing: with segments of 0 to 2 s and 3 to 5 s, 1999
    // finds the first, 2000 and 2500 give null, and 3000 finds the second.
    if (msPosition < (candidate->startTime + candidate->length) * 1000) return candidate;
    return Ref<TimingStruct>();
}
