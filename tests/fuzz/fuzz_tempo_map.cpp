// The tempo map read from a chart record: any JSON text, parsed as the chart reader does (the
// record under "song" where there is one), rebuilds the song clock's section changes and the
// chart's tempo segments, and the step is counted from them at the segments' starts and at a
// few positions in between. Missing, mistyped and non-finite values must convert by the
// runtime's rules and never reach an unchecked conversion; a map has at most one segment per
// event or section and one of the chart's own tempo, its segments lie in beat order at
// positive tempos, none of negative length, and a step counted is finite or none.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/BeatSteps.h"
#include "source/Conductor.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic song;
    try {
        song = rt::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    if (song.isRecord() && song.get("song").isRecord()) song = song.get("song");
    Conductor::mapBPMChanges(song);
    Conductor::describe(Conductor::bpmChangeMap);

    const std::vector<Ref<TimingStruct>> segments = TempoMap::segments(song);
    const rt::Dynamic events = song.isRecord() ? song.get("eventObjects") : rt::Dynamic();
    const rt::Dynamic sections = song.isRecord() ? song.get("notes") : rt::Dynamic();
    const size_t most =
        (events.isArray() ? events.size() : 0) + (sections.isArray() ? sections.size() : 0) + 1;
    fuzz::check(segments.size() <= most, "one segment per event or section at most");
    for (size_t i = 0; i < segments.size(); ++i) {
        fuzz::check(segments[i]->bpm > 0 && std::isfinite(segments[i]->bpm), "a tempo is a positive number");
        fuzz::check(segments[i]->length >= 0, "no segment runs backwards");
        if (i > 0) fuzz::check(segments[i - 1]->startBeat < segments[i]->startBeat, "segments in beat order");
    }

    TimingStruct::setTimings(segments);
    Conductor::changeBPM(song.isRecord() ? song.get("bpm").toFloat() : 100);
    std::vector<Float> positions = {0, 1, 1000, 60000, 1e12};
    for (size_t i = 0; i < segments.size() && i < 64; ++i)
        positions.push_back(segments[i]->startTime * 1000);
    for (const Float position : positions) {
        Conductor::songPosition = position;
        if (BeatSteps::hasStep()) fuzz::check(std::isfinite(BeatSteps::stepAt()), "a step counted is finite");
        BeatSteps::stepAtSongPosition();
    }
    TimingStruct::clearTimings();
    Conductor::songPosition = 0;
    return 0;
}
