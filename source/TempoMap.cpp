#include "source/TempoMap.h"

#include <cmath>
#include <functional>
#include <limits>

#include "runtime/Reflect.h"
#include "source/Conductor.h"
#include "source/TimingStruct.h"

namespace {

constexpr Float kOpenEnd = std::numeric_limits<Float>::infinity();
constexpr const char* kTempoType = "BPM Change";

// Each "BPM Change" event of the chart at a beat that is a number, records and Event objects
// alike, in list order.
void forEachTempoEvent(const rt::Dynamic& song, const std::function<void(Float beat, Float bpm)>& visit) {
    const rt::Dynamic events = song.get("eventObjects");
    if (!events.isArray()) return;
    for (size_t i = 0; i < events.size(); ++i) {
        const rt::Dynamic event = events.at(i);
        if (!event.isRecord() && !event.isObject()) continue;
        if (rt::Reflect::getProperty(event, "type").toString() != kTempoType) continue;
        const Float beat = rt::Reflect::getProperty(event, "position").toFloat();
        if (std::isfinite(beat)) visit(beat, rt::Reflect::getProperty(event, "value").toFloat());
    }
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

bool usableTempo(Float bpm) {
    return bpm > 0 && std::isfinite(bpm);
}

} // namespace

Bool TempoMap::eventsChangeTempo(const rt::Dynamic& song) {
    const Float chartBpm = song.get("bpm").toFloat();
    Bool changes = false;
    forEachTempoEvent(song,
                      [&](Float beat, Float bpm) { changes = changes || beat != 0 || bpm != chartBpm; });
    return changes;
}

std::vector<Ref<TimingStruct>> TempoMap::segments(const rt::Dynamic& song) {
    std::vector<Ref<TimingStruct>> segments;
    const Float chartBpm = song.get("bpm").toFloat();
    std::vector<BpmChangeEntry> changes;
    if (!eventsChangeTempo(song) && usableTempo(chartBpm)) changes = Conductor::sectionChanges(song);

    // The beats and tempos the sections give, before any segment is made: two changes at one
    // beat (a section of no steps between them) leave the later one.
    struct Change {
        Float beat, bpm;
    };
    std::vector<Change> fromSections;
    for (const BpmChangeEntry& change : changes) {
        const Float beat = Float(change.stepTime) / 4;
        if (!usableTempo(change.bpm)) continue;
        if (fromSections.empty()) fromSections.push_back({0, chartBpm});
        if (beat < fromSections.back().beat) continue; // after a section of negative length
        if (beat == fromSections.back().beat)
            fromSections.back().bpm = change.bpm;
        else
            fromSections.push_back({beat, change.bpm});
    }
    if (fromSections.empty()) {
        forEachTempoEvent(song, [&](Float beat, Float bpm) {
            // Before a first change past beat 0 the chart plays at its own tempo.
            if (segments.empty() && beat > 0 && usableTempo(chartBpm)) append(segments, 0, chartBpm);
            append(segments, beat, bpm);
        });
        return segments;
    }
    for (const Change& change : fromSections)
        append(segments, change.beat, change.bpm);
    return segments;
}
