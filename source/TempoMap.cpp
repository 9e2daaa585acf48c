#include "source/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/Reflect.h"
#include "source/Conductor.h"
#include "source/TimingStruct.h"

namespace {

constexpr Float kOpenEnd = std::numeric_limits<Float>::infinity();
constexpr const char* kTempoType = "BPM Change";

struct Change {
    Float beat, bpm;
};

bool usableTempo(Float bpm) {
    return bpm > 0 && std::isfinite(bpm);
}

// The chart's "BPM Change" events that can be played, records and Event objects alike, in
// beat order; events at one beat keep their list order. An event at a negative beat, at no
// beat, or whose tempo is no finite positive number is passed over.
std::vector<Change> tempoEvents(const rt::Dynamic& song) {
    std::vector<Change> changes;
    const rt::Dynamic events = song.get("eventObjects");
    if (!events.isArray()) return changes;
    for (size_t i = 0; i < events.size(); ++i) {
        const rt::Dynamic event = events.at(i);
        if (!event.isRecord() && !event.isObject()) continue;
        if (rt::Reflect::getProperty(event, "type").toString() != kTempoType) continue;
        const Float beat = rt::Reflect::getProperty(event, "position").toFloat();
        const Float bpm = rt::Reflect::getProperty(event, "value").toFloat();
        if (beat >= 0 && std::isfinite(beat) && usableTempo(bpm)) changes.push_back({beat, bpm});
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

bool saysMoreThan(const std::vector<Change>& events, Float chartBpm) {
    return std::any_of(events.begin(), events.end(),
                       [&](const Change& change) { return change.beat != 0 || change.bpm != chartBpm; });
}

} // namespace

Bool TempoMap::eventsChangeTempo(const rt::Dynamic& song) {
    return saysMoreThan(tempoEvents(song), song.get("bpm").toFloat());
}

std::vector<Ref<TimingStruct>> TempoMap::segments(const rt::Dynamic& song) {
    const Float chartBpm = song.get("bpm").toFloat();
    const std::vector<Change> events = tempoEvents(song);
    std::vector<Change> changes;
    if (!saysMoreThan(events, chartBpm) && usableTempo(chartBpm)) {
        for (const BpmChangeEntry& entry : Conductor::sectionChanges(song)) {
            const Float beat = Float(entry.stepTime) / 4;
            if (!usableTempo(entry.bpm)) continue;
            if (changes.empty()) changes.push_back({0, chartBpm});
            if (beat < changes.back().beat) continue; // after a section of negative length
            changes.push_back({beat, entry.bpm});
        }
    }
    if (changes.empty()) {
        changes = events;
        // Before a first change past beat 0 the chart plays at its own tempo.
        if (!changes.empty() && changes.front().beat > 0 && usableTempo(chartBpm))
            changes.insert(changes.begin(), {0, chartBpm});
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
