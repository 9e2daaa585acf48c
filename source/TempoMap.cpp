#include "source/TempoMap.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "source/Conductor.h"
#include "source/TempoChange.h"
#include "source/TimingStruct.h"

namespace {

constexpr Float kOpenEnd = std::numeric_limits<Float>::infinity();

struct Change {
    Float beat, bpm;
};

// The chart's "BPM Change" events that can be played (TempoChange), records and Event
// objects alike, in beat order; events at one beat keep their list order.
std::vector<Change> tempoEvents(const rt::Dynamic& song) {
    std::vector<Change> changes;
    const rt::Dynamic events = song.get("eventObjects");
    if (!events.isArray()) return changes;
    for (size_t i = 0; i < events.size(); ++i) {
        const rt::Dynamic event = events.at(i);
        if (!TempoChange::isTempoChange(event)) continue;
        const TempoChange::Reading reading = TempoChange::read(event);
        if (reading.plays()) changes.push_back({reading.beat, reading.bpm});
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.beat < b.beat; });
    return changes;
}

// Appends a segment from beat on, closing the one before it there.
void append(std::vector<Ref<TimingStruct>>& segments, Float beat, Float bpm) {
    segments.push_back(make<TimingStruct>(beat, bpm, kOpenEnd, 0));
    if (segments.size() < 2) return;
    TimingStruct& previous = *segments[segments.size() - 2];
    previous.endBeat = beat;
    previous.length = (beat - previous.startBeat) / (previous.bpm / 60);
    segments.back()->startTime = previous.startTime + previous.length;
}

// A chart whose own tempo does not play has no starting tempo for an event to restate.
bool saysMoreThan(const std::vector<Change>& events, std::optional<Float> chartBpm) {
    return std::any_of(events.begin(), events.end(), [&](const Change& change) {
        return change.beat != 0 || !chartBpm || change.bpm != *chartBpm;
    });
}

} // namespace

Bool TempoMap::eventsChangeTempo(const rt::Dynamic& song) {
    return saysMoreThan(tempoEvents(song), TempoChange::tempo(song.get("bpm")));
}

std::vector<Ref<TimingStruct>> TempoMap::segments(const rt::Dynamic& song) {
    const std::optional<Float> chartBpm = TempoChange::tempo(song.get("bpm"));
    const std::vector<Change> events = tempoEvents(song);
    std::vector<Change> changes;
    if (!saysMoreThan(events, chartBpm) && chartBpm) {
        // Only changes that play, by the tempo rule, and none when the chart's tempo does not.
        for (const BpmChangeEntry& entry : Conductor::sectionChanges(song)) {
            const Float beat = Float(entry.stepTime) / 4;
            if (changes.empty()) changes.push_back({0, *chartBpm});
            if (beat < changes.back().beat) continue; // after a section of negative length
            changes.push_back({beat, entry.bpm});
        }
    }
    if (changes.empty()) {
        changes = events;
        // Before a first change past beat 0 the chart plays at its own tempo.
        if (!changes.empty() && changes.front().beat > 0 && chartBpm)
            changes.insert(changes.begin(), {0, *chartBpm});
    }

    // Of two changes at one beat (events there, or a section of no steps between two) the
    // later holds from there.
    std::vector<Ref<TimingStruct>> segments;
    for (const Change& change : changes) {
        if (!segments.empty() && segments.back()->startBeat == change.beat)
            segments.back()->bpm = change.bpm;
        else
            append(segments, change.beat, change.bpm);
    }
    return segments;
}
