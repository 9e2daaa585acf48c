// The tempo map read from a chart record: any JSON text, parsed as the chart reader does (the
// record under "song" where there is one), rebuilds the song clock's section changes and the
// chart's tempo segments, and the step is counted from them at the segments' starts and at a
// few positions in between. Missing, mistyped and non-finite values must convert by the
// runtime's rules and never reach an unchecked conversion; a map has at most one segment per
// event or section and one of the chart's own tempo, its segments lie in beat order at tempos
// the play screen's check takes, none of negative length, and a step counted is finite or
// none. The map and the check agree on every "BPM Change" event and every section's tempo
// change (TempoChange), and so do the song clock's section changes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/BeatSteps.h"
#include "source/Conductor.h"
#include "source/PlayableChart.h"
#include "source/TempoChange.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/SameTempoMap.h"

namespace {

// The map and the play screen's check read tempo changes by one rule: a chart holding a change
// the rule refuses (an event's or a section's) is refused, and the map is the one without it;
// every change it takes is in the map when the events are the map (at its beat, with the tempo
// of the last change listed there).
void checkAgreesWithTheCheck(const rt::Dynamic& song, const std::vector<Ref<TimingStruct>>& segments) {
    if (!song.isRecord()) return;
    const rt::Dynamic events = song.get("eventObjects");
    rt::Dynamic playable = rt::Dynamic::array();
    std::vector<TempoChange::Reading> taken;
    bool anyRefused = false;
    for (size_t i = 0; events.isArray() && i < events.size(); ++i) {
        const rt::Dynamic event = events.at(i);
        if (TempoChange::isTempoChange(event)) {
            const TempoChange::Reading reading = TempoChange::read(event);
            if (!reading.plays()) {
                anyRefused = true;
                continue;
            }
            taken.push_back(reading);
        }
        playable.push(event);
    }
    // The sections without their refused changes: copies, the chart's own left as they are.
    const rt::Dynamic sections = song.get("notes");
    rt::Dynamic keptSections = sections;
    if (sections.isArray()) {
        keptSections = rt::Dynamic::array();
        for (size_t i = 0; i < sections.size(); ++i) {
            rt::Dynamic section = sections.at(i);
            if (section.isRecord() && TempoChange::isSectionChange(section) &&
                !TempoChange::readSection(section).plays()) {
                anyRefused = true;
                rt::Dynamic copy = rt::Dynamic::record();
                for (const auto& [key, value] : section.asRecord())
                    copy.set(key, value);
                copy.set("changeBPM", false);
                section = copy;
            }
            keptSections.push(section);
        }
    }
    if (anyRefused) {
        const std::optional<std::string> reason = PlayableChart::refusal(song);
        fuzz::check(reason.has_value(), "a chart holding a tempo change the rule refuses is refused");
        rt::Dynamic without = rt::Dynamic::record();
        for (const auto& [key, value] : song.asRecord())
            without.set(key, key == "eventObjects" && events.isArray() ? playable
                             : key == "notes"                          ? keptSections
                                                                       : value);
        fuzz::check(fuzz::sameMap(TempoMap::segments(without), segments),
                    "no refused tempo change is in the map");
        const std::optional<std::string> after = PlayableChart::refusal(without);
        fuzz::check(!after || after->rfind("Chart refused: the tempo change", 0) != 0,
                    "the check takes every tempo change the map plays");
    }
    if (!TempoMap::eventsChangeTempo(song)) return;
    for (size_t i = 0; i < taken.size(); ++i) {
        Float bpm = taken[i].bpm;
        for (size_t j = i + 1; j < taken.size(); ++j)
            if (taken[j].beat == taken[i].beat) bpm = taken[j].bpm;
        const bool found =
            std::any_of(segments.begin(), segments.end(), [&](const Ref<TimingStruct>& segment) {
                return segment->startBeat == taken[i].beat && segment->bpm == bpm;
            });
        fuzz::check(found, "every tempo change the check takes is in the map");
    }
}

} // namespace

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
    for (const BpmChangeEntry& entry : Conductor::bpmChangeMap) {
        fuzz::check(TempoChange::playableTempo(entry.bpm),
                    "the song clock's changes are tempos the check takes");
        fuzz::check(std::isfinite(entry.songTime), "the song clock's changes are at a time");
    }

    const std::vector<Ref<TimingStruct>> segments = TempoMap::segments(song);
    const rt::Dynamic events = song.isRecord() ? song.get("eventObjects") : rt::Dynamic();
    const rt::Dynamic sections = song.isRecord() ? song.get("notes") : rt::Dynamic();
    const size_t most =
        (events.isArray() ? events.size() : 0) + (sections.isArray() ? sections.size() : 0) + 1;
    fuzz::check(segments.size() <= most, "one segment per event or section at most");
    for (size_t i = 0; i < segments.size(); ++i) {
        fuzz::check(TempoChange::playableTempo(segments[i]->bpm), "a tempo is one the check takes");
        fuzz::check(segments[i]->length >= 0, "no segment runs backwards");
        if (i > 0) fuzz::check(segments[i - 1]->startBeat < segments[i]->startBeat, "segments in beat order");
    }

    checkAgreesWithTheCheck(song, segments);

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
