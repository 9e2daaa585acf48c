// A chart's event list as the chart editor's Events page takes it: any chart text, its events
// copied into the editor's own events and put in position order, its sections' tempo changes
// kept or left out, the tempo segments and the section times rebuilt from them; and the text as
// a typed event value. The order must come out sorted whatever the positions (NaN included),
// and a value read must be finite. What the editor keeps plays the map of the chart it loaded,
// and so does the chart it saves, which the play screen's check takes as far as its tempo
// changes (events' and sections') go.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/PlayableChart.h"
#include "source/Song.h"
#include "source/TempoChange.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/SameTempoMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto value = TempoChange::number(text.substr(0, 64)))
        fuzz::check(std::isfinite(*value), "a value read is finite");

    rt::Dynamic song;
    try {
        song = Song::parseJSONshit(text);
    } catch (const rt::Error&) {
        return 0;
    }
    const rt::Dynamic events = ChartingState::editorEvents(song.get("eventObjects"));
    ChartingState::sortEventsByPosition(events);
    bool seenNaN = false;
    Float last = -std::numeric_limits<Float>::infinity();
    for (size_t i = 0; i < events.size(); ++i) {
        const Float position = events.at(i).get("position").toFloat();
        if (std::isnan(position)) {
            seenNaN = true;
            continue;
        }
        fuzz::check(!seenNaN && position >= last, "events in position order");
        last = position;
    }
    if (song.isRecord()) {
        const std::vector<Ref<TimingStruct>> loaded = TempoMap::segments(song);
        ChartingState::editorSectionTempos(song.get("notes"));
        song.set("eventObjects", events);
        for (size_t i = 0; i < events.size(); ++i)
            fuzz::check(std::isfinite(events.at(i).get("position").toFloat()),
                        "an event kept has a finite beat");
        fuzz::check(fuzz::sameMap(TempoMap::segments(song), loaded),
                    "the editor's events and sections play the loaded map");
        // Saved as the editor's Save writes it and read back as the game reads it.
        rt::Dynamic saved;
        try {
            saved = Song::parseJSONshit(ChartingState::chartText(song, true));
        } catch (const rt::Error&) {
            return 0; // a chart the writer cannot write (nested past its limit) is not saved
        }
        fuzz::check(fuzz::sameMap(TempoMap::segments(saved), loaded),
                    "the saved chart plays the map the editor showed");
        // Refused, if at all, for something other than a tempo change (an event's or a
        // section's): the chart's own tempo, say, which the editor does not leave out.
        const std::optional<std::string> reason = PlayableChart::refusal(saved);
        fuzz::check(!reason || reason->rfind("Chart refused: the tempo", 0) != 0,
                    "the saved chart holds no tempo change the check refuses");
        ChartSetup::buildSegments(song);
        ChartSetup::recalculateSectionTimes(song);
    }
    TimingStruct::clearTimings();
    return 0;
}
