// A chart's event list as the chart editor's Events page takes it: any chart text, its events
// copied into the editor's own events and put in position order, the tempo segments and the
// section times rebuilt from them; and the text as a typed event value. The order must come
// out sorted whatever the positions (NaN included), and a value read must be finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/ChartingState.h"
#include "source/Song.h"
#include "source/TimingStruct.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto value = ChartingState::eventValueNumber(text.substr(0, 64)))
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
        song.set("eventObjects", events);
        ChartSetup::buildSegments(song);
        ChartSetup::recalculateSectionTimes(song);
    }
    TimingStruct::clearTimings();
    return 0;
}
