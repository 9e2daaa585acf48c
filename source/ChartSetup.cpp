// The editor's timing model: segments from events, the length scan in closed form, the
// section sprite count, the silent length and the section times.

#include "source/ChartSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "runtime/Error.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"

namespace {
constexpr Float kOpenEnd = std::numeric_limits<Float>::infinity();

// One expression for every beat start, so the closed form and a beat-by-beat walk round alike.
Float beatStartAt(Float beat, Float startBeat, Float bpm, Float startTime) {
    // startTime is in seconds and the result in milliseconds: beat 8 in a segment that starts at
    // beat 4 and 2 seconds, at 120 bpm, gives (4 / 2 + 2) * 1000 = 4000.
    return ((beat - startBeat) / (bpm / 60) + startTime) * 1000;
}

struct ScanTempo {
    Float startBeat = 0, bpm = 0, startTime = 0;
};

// The first beat of [first, last] that starts after lengthMs, or -1. Within one segment the
// beat's offset from the segment's start is never negative, so the start is monotone in the
// beat: rising for a positive tempo (a binary search finds the first late beat), falling or
// fixed past the first beat otherwise (only the first two beats can be late first). NaN
// starts are never late.
std::int64_t firstLateBeat(const ScanTempo& tempo, std::int64_t first, std::int64_t last, Float lengthMs) {
    const auto late = [&](std::int64_t beat) {
        return beatStartAt(Float(beat), tempo.startBeat, tempo.bpm, tempo.startTime) > lengthMs;
    };
    if (tempo.bpm / 60 > 0) {
        if (!late(last)) return -1;
        std::int64_t lo = first, hi = last;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (late(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    if (late(first)) return first;
    // With a bpm of 0 the segment's own start beat gives 0 / 0, a NaN that is not late, while the
    // next beat gives infinity, which is; testing the first beat alone would miss it.
    if (first < last && late(first + 1)) return first + 1;
    return -1;
}
} // namespace

// ---- tempo segments ----

void ChartSetup::buildSegments(const rt::Dynamic& song) {
    // lengthInBeats reads this shared list, so the segments must be built for the song before its
    // length is asked for.
    TimingStruct::setTimings(TempoMap::segments(song));
}

// ---- song length ----

Float ChartSetup::beatStart(Float beat, Float chartBpm, Bool* usedChartBpm) {
    if (Ref<TimingStruct> segment = TimingStruct::getTimingAtBeat(beat))
        return beatStartAt(beat, segment->startBeat, segment->bpm, segment->startTime);
    // The flag is only ever raised here, so the caller clears it first and may pass the same one
    // for several beats.
    if (usedChartBpm) *usedChartBpm = true;
    return beatStartAt(beat, 0, chartBpm, 0);
}

// Sweeps the scan in runs of beats that share one tempo and searches each run with firstLateBeat,
// so the cost follows the number of segments, not beats. At 120 bpm from beat 0 and time 0, a
// length of 10000 ms gives 20: beat 20 starts exactly at 10000 and is not late, beat 21 is.
ChartSetup::Length ChartSetup::lengthInBeats(Float lengthMs, Float chartBpm, Int scanBeats) {
    const auto& segments = TimingStruct::AllTimings;
    if (scanBeats <= 0) return {};
    const std::int64_t lastBeat = std::int64_t(scanBeats) - 1;

    // Each segment's whole beats within the scan, as a start and an end mark.
    struct Mark {
        std::int64_t beat;
        Bool start;
        size_t index;
    };
    std::vector<Mark> marks;
    std::vector<std::int64_t> cuts = {0, lastBeat + 1};
    for (size_t i = 0; i < segments.size(); ++i) {
        // Both ends are inclusive: a segment from beat 3.5 to 8 holds beats 4 to 8, and one
        // starting at 8 holds beat 8 as well.
        const Float lo = std::ceil(segments[i]->startBeat), hi = std::floor(segments[i]->endBeat);
        if (!(lo <= hi) || hi < 0 || lo > Float(lastBeat)) continue; // no whole beat, or NaN
        const std::int64_t first = lo < 0 ? 0 : std::int64_t(lo);
        // Clamped before the cast, because an infinite or huge endBeat does not fit in an integer.
        const std::int64_t last = hi > Float(lastBeat) ? lastBeat : std::int64_t(hi);
        marks.push_back({first, true, i});
        marks.push_back({last + 1, false, i});
        cuts.push_back(first);
        cuts.push_back(last + 1);
    }
    // The order of marks on the same beat does not matter, since every mark up to a run's first
    // beat is applied before the run is read.
    std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.beat < b.beat; });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // Between two cuts the first segment in list order that holds a beat is the same.
    Length result;
    // Indexes of the segments that hold the current run, kept sorted so that the first is the
    // earliest in list order, which wins where segments overlap.
    std::set<size_t> holding;
    size_t next = 0;
    for (size_t k = 0; k + 1 < cuts.size() && cuts[k] <= lastBeat; ++k) {
        const std::int64_t first = cuts[k], last = cuts[k + 1] - 1;
        for (; next < marks.size() && marks[next].beat <= first; ++next) {
            if (marks[next].start)
                holding.insert(marks[next].index);
            else
                holding.erase(marks[next].index);
        }
        ScanTempo tempo;
        if (holding.empty()) {
            tempo.bpm = chartBpm;
            result.usedChartBpm = true;
        } else {
            const auto& segment = segments[*holding.begin()];
            tempo = {segment->startBeat, segment->bpm, segment->startTime};
        }
        const std::int64_t late = firstLateBeat(tempo, first, last, lengthMs);
        if (late >= 0) {
            // The answer is the beat before the late one; when beat 0 itself is late, it stays 0.
            result.beats = late > 0 ? Int(late - 1) : 0;
            return result;
        }
    }
    result.beats = Int(lastBeat);
    return result;
}

// ---- section sprites ----

Int ChartSetup::sectionSpriteCount(Float targetY, Bool* capped) {
    if (capped) *capped = false;
    if (std::isnan(targetY)) return 0;
    // Half a section or more rounds up: a target of 6400 gives floor(10.5) + 1920 = 1930 sprites.
    const Float count = std::floor(targetY / SECTION_PIXELS + 0.5) + EXTRA_SECTIONS;
    if (count > MAX_SECTIONS) {
        if (capped) *capped = true;
        return MAX_SECTIONS;
    }
    if (!(count > 0)) return 0;
    return rt::floatToInt(count);
}

Bool ChartSetup::sectionHasContent(const rt::Dynamic& section) {
    const rt::Dynamic notes = section.get("sectionNotes");
    // A value that is neither an array nor null counts as content, so writtenSectionCount keeps
    // such a section.
    if (notes.isArray() ? notes.size() > 0 : !notes.isNull()) return true;
    return section.get("changeBPM").toBool() || section.get("altAnim").toBool() ||
           !section.get("mustHitSection").toBool();
}

size_t ChartSetup::writtenSectionCount(const rt::Dynamic& song,
                                       const std::function<Bool(const rt::Dynamic&)>& appended) {
    const rt::Dynamic sections = song.get("notes");
    if (!sections.isArray()) return 0;
    // One past the last section to keep: of five sections where only the last two are empty and
    // appended, 3 remain.
    size_t kept = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        const rt::Dynamic section = sections.at(i);
        if (!section.isRecord() || sectionHasContent(section) || !appended(section)) kept = i + 1;
    }
    return kept;
}

Float ChartSetup::silentLength(const rt::Dynamic& song) {
    Float end = 0;
    const rt::Dynamic sections = song.get("notes");
    if (sections.isArray())
        for (size_t i = 0; i < sections.size(); ++i) {
            const rt::Dynamic notes = sections.at(i).get("sectionNotes");
            if (!notes.isArray()) continue;
            for (size_t j = 0; j < notes.size(); ++j) {
                const rt::Dynamic note = notes.at(j);
                if (!note.isArray()) continue;
                const Float noteEnd = note.at(0).toFloat() + note.at(2).toFloat();
                if (noteEnd > end) end = noteEnd;
            }
        }
    const Float section = 4 * 60000 / song.get("bpm").toFloat();
    // A bpm of 120 adds 2000 ms; a zero, negative or NaN bpm adds nothing.
    if (section > 0 && std::isfinite(section)) end += section;
    return end;
}

// ---- notes on the grid ----

void ChartSetup::placeNote(const rt::Array& entry, Float zoom, Int gridSize, GridNote& into) {
    const auto element = [&](size_t i) { return i < entry.size() ? &entry[i] : nullptr; };
    into.time = element(0) ? element(0)->toFloat() : 0;
    into.lane = element(1) ? element(1)->toInt() : 0;
    into.sustain = element(2) ? element(2)->toFloat() : 0;
    into.x = std::floor(into.lane * Float(gridSize));
    into.y = std::floor(into.time * zoom);
    // Measured from the floored y, so the bar ends at the floored end: time 101, sustain 100 and
    // zoom 0.5 give y 50 and height 50, ending at 100.
    into.barHeight = std::floor((into.time + into.sustain) * zoom - into.y);
}

void ChartSetup::layoutNotes(const rt::Dynamic& song, Float zoom, Int gridSize,
                             const std::function<void(const GridNote&)>& visit) {
    const rt::Dynamic sections = song.get("notes");
    if (!sections.isArray()) return;
    // One object is reused for every note, so a visitor that keeps a note must copy it.
    GridNote note;
    for (size_t s = 0; s < sections.size(); ++s) {
        const rt::Dynamic notes = sections.at(s).get("sectionNotes");
        if (!notes.isArray()) continue;
        for (size_t n = 0; n < notes.size(); ++n) {
            note.entry = notes.at(n);
            if (!note.entry.isArray()) continue;
            placeNote(note.entry.asArray(), zoom, gridSize, note);
            visit(note);
        }
    }
}

// ---- section times ----

Bool ChartSetup::recalculateSectionTimes(const rt::Dynamic& song) {
    const rt::Dynamic sections = song.get("notes");
    if (!sections.isArray()) return true;
    for (size_t i = 0; i < sections.size(); ++i) {
        const Float beat = Float(i) * 4;
        Ref<TimingStruct> segment = TimingStruct::getTimingAtBeat(beat);
        // Sections already passed keep their new times, and the last of them stays open-ended.
        if (!segment) return false;
        const Float start = beatStartAt(beat, segment->startBeat, segment->bpm, segment->startTime);
        const rt::Dynamic section = sections.at(i);
        if (i > 0) {
            const rt::Dynamic previous = sections.at(i - 1);
            if (previous.isRecord()) previous.set("endTime", start);
        }
        if (!section.isRecord()) continue;
        section.set("startTime", start);
        section.set("endTime", kOpenEnd);
    }
    return true;
}
