// The chart editor's set-up on any chart text: the chart as the reader takes it, then the
// tempo segments from its events, the section times, the song length of a silent chart, the
// section sprite count, the sections a file keeps and the notes laid out on the grid, without a screen. Each
// must end in bounded time and memory, and the length scan must agree with a walk over a few beats.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/Error.h"
#include "source/ChartSetup.h"
#include "source/Song.h"
#include "source/TimingStruct.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rt::Dynamic song;
    try {
        song = Song::parseJSONshit(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const rt::Error&) {
        return 0;
    }
    ChartSetup::buildSegments(song);
    ChartSetup::recalculateSectionTimes(song);

    const Float chartBpm = song.get("bpm").toFloat();
    const Float length = ChartSetup::silentLength(song);
    fuzz::check(!std::isnan(length) && length >= 0, "silent length is a length");
    const ChartSetup::Length scan = ChartSetup::lengthInBeats(length, chartBpm);
    fuzz::check(scan.beats >= 0 && scan.beats < ChartSetup::SCAN_BEATS, "scan within its bound");

    // The closed form against the walk it replaces, over a bound short enough to walk.
    constexpr Int kWalk = 64;
    Int walked = 0;
    for (Int beat = 0; beat < kWalk; ++beat) {
        if (ChartSetup::beatStart(beat, chartBpm) > length) break;
        walked = beat;
    }
    fuzz::check(ChartSetup::lengthInBeats(length, chartBpm, kWalk).beats == walked, "scan matches the walk");

    const Float steps = Float(scan.beats) * 4;
    const Float targetY = length * (steps / steps); // the grid's mapping: NaN without steps
    const Int sprites = ChartSetup::sectionSpriteCount(targetY);
    fuzz::check(sprites >= 0 && sprites <= ChartSetup::MAX_SECTIONS, "section sprites capped");

    // What a file keeps is a prefix holding every section with content.
    const rt::Dynamic sections = song.get("notes");
    const size_t written = ChartSetup::writtenSectionCount(song, [](const rt::Dynamic&) { return true; });
    fuzz::check(written <= sections.size(), "written sections within the chart");
    for (size_t i = written; i < sections.size(); ++i)
        fuzz::check(!ChartSetup::sectionHasContent(sections.at(i)), "no section with content left out");
    fuzz::check(ChartSetup::writtenSectionCount(song, [](const rt::Dynamic&) { return false; }) ==
                    (sections.isArray() ? sections.size() : 0),
                "a chart's own sections all written");

    size_t notes = 0;
    ChartSetup::layoutNotes(song, 0.5, 40, [&](const ChartSetup::GridNote&) { ++notes; });
    TimingStruct::clearTimings();
    return 0;
}
