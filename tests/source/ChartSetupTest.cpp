// The chart editor's timing model without a screen: segments from events, the length scan
// against a beat-by-beat walk, section times, the section sprite count and the silent length.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "source/ChartSetup.h"
#include "source/Event.h"
#include "source/TimingStruct.h"

namespace {
constexpr Float kInf = std::numeric_limits<Float>::infinity();
const Float kNaN = std::nan("");

// Positions count beats, not milliseconds; the vector's order is kept as given, so a test can hand
// over events out of beat order.
struct Tempo {
    Float position;
    Float bpm;
};

rt::Dynamic eventRecord(const std::string& type, Float position, rt::Dynamic value) {
    rt::Dynamic event = rt::Dynamic::record();
    event.set("name", "e");
    event.set("position", position);
    event.set("value", value);
    event.set("type", type);
    return event;
}

// The chart's own tempo stands apart from its tempo events. Passing a bpm of 0 leaves a chart with
// no usable tempo before its first event.
rt::Dynamic chartWith(const std::vector<Tempo>& tempos, size_t sections = 0, Float bpm = 120) {
    rt::Dynamic song = rt::Dynamic::record();
    song.set("bpm", bpm);
    rt::Dynamic events = rt::Dynamic::array();
    for (const Tempo& tempo : tempos)
        events.push(eventRecord("BPM Change", tempo.position, tempo.bpm));
    song.set("eventObjects", events);
    rt::Dynamic notes = rt::Dynamic::array();
    for (size_t i = 0; i < sections; ++i) {
        // Each section needs its own record, since a Dynamic record is a shared handle: a single
        // one pushed repeatedly would give every section the same times and notes.
        rt::Dynamic section = rt::Dynamic::record();
        // Minus one is a time no calculated section here has, so a test can tell untouched
        // sections from recalculated ones.
        section.set("startTime", Float(-1));
        section.set("endTime", Float(-1));
        section.set("sectionNotes", rt::Dynamic::array());
        notes.push(section);
    }
    song.set("notes", notes);
    return song;
}

// The scan as the editor once ran it: every beat in turn until one starts after the end.
Int walk(Float lengthMs, Float chartBpm, Int scanBeats) {
    Int beats = 0;
    for (Int beat = 0; beat < scanBeats; ++beat) {
        // A beat starting exactly at the end still counts. A NaN start compares false, so the walk
        // then runs on to scanBeats - 1.
        if (ChartSetup::beatStart(beat, chartBpm) > lengthMs) break;
        beats = beat;
    }
    return beats;
}

class ChartSetupTest : public ::testing::Test {
protected:
    // The segments live in static state that outlasts a test; without clearing, the next test
    // would start with this one's tempos.
    void TearDown() override { TimingStruct::clearTimings(); }
};
} // namespace

TEST_F(ChartSetupTest, SegmentsFollowTheTempoEventsInBeatOrder) {
    // Segment times are in seconds and positions in beats. Eight beats at 120 bpm last 4 s, and
    // beats 8 to 16 at 60 bpm last 8 s, so the third segment starts at 12 s.
    rt::Dynamic song = chartWith({{0, 120}, {8, 60}});
    // Other event types and a missing type are passed over; Event objects read like records.
    song.get("eventObjects").push(eventRecord("Scroll Speed Change", 2, Float(3)));
    rt::Dynamic untyped = rt::Dynamic::record();
    untyped.set("position", Float(4));
    untyped.set("value", Float(300));
    song.get("eventObjects").push(untyped);
    // The tempo is text here, yet the segment must carry the number 30.
    song.get("eventObjects").push(rt::Dynamic(make<Event>("x", 16, rt::Dynamic("30"), "BPM Change")));
    ChartSetup::buildSegments(song);

    // Keep this a reference: the checks after the second buildSegments read the rebuilt list
    // through it, where a copy would still show the first chart.
    const auto& segments = TimingStruct::AllTimings;
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0]->endBeat, 8);
    EXPECT_EQ(segments[0]->length, 4);
    EXPECT_EQ(segments[1]->startTime, 4);
    EXPECT_EQ(segments[1]->length, 8);
    EXPECT_EQ(segments[2]->bpm, 30);
    EXPECT_EQ(segments[2]->startTime, 12);
    EXPECT_EQ(segments[2]->endBeat, kInf);

    // Out of order: each takes its place by its beat.
    ChartSetup::buildSegments(chartWith({{0, 120}, {8, 120}, {4, 60}}));
    // Beats 0 to 4 at 120 bpm take 2 s, and beats 4 to 8 at 60 bpm take 4 s, so the last segment
    // starts at 6 s.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[1]->bpm, 60);
    EXPECT_EQ(segments[1]->startTime, 2);
    EXPECT_EQ(segments[1]->length, 4);
    EXPECT_EQ(segments[2]->startTime, 6);
}

TEST_F(ChartSetupTest, SectionTimesFollowTheSegments) {
    rt::Dynamic song = chartWith({{0, 120}, {8, 60}}, 4);
    ChartSetup::buildSegments(song);
    EXPECT_TRUE(ChartSetup::recalculateSectionTimes(song));
    const rt::Dynamic sections = song.get("notes");
    // Sections are four beats long. The first two last 4 * 500 ms; the third starts at beat 8,
    // where 60 bpm takes over, and lasts 4 * 1000 ms.
    const std::vector<Float> starts = {0, 2000, 4000, 8000};
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(sections.at(i).get("startTime").toFloat(), starts[i]) << "section " << i;
        // Each section ends where the next begins, and the last has no successor, so it stays
        // open.
        const Float end = i + 1 < starts.size() ? starts[i + 1] : kInf;
        EXPECT_EQ(sections.at(i).get("endTime").toFloat(), end) << "section " << i;
    }

    // No segment holds beat 0 (a first tempo event past it, and no tempo of the chart's own to
    // play before it): nothing changes, and the caller learns it.
    rt::Dynamic late = chartWith({{8, 120}}, 3, 0);
    ChartSetup::buildSegments(late);
    EXPECT_FALSE(ChartSetup::recalculateSectionTimes(late));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(late.get("notes").at(i).get("startTime").toFloat(), -1);
}

TEST_F(ChartSetupTest, LengthScanMatchesTheBeatByBeatWalk) {
    // The fixed seed repeats the same charts on every run, so a round number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(58);
    const std::vector<Float> oddTempos = {0, -0.0, kNaN, -90, 1e-320, kInf, 1e308};
    for (int round = 0; round < 300; ++round) {
        std::vector<Tempo> tempos;
        const int count = int(random() % 5);
        // The generator is unsigned, so the position's remainder is cast to int before 8 is
        // subtracted; otherwise values below 8 would wrap to huge beats instead of going negative.
        for (int i = 0; i < count; ++i) {
            // Positions out of order, fractional, before 0 or repeated; tempos now and then
            // zero, negative, NaN or extreme.
            Float position = Float(int(random() % 60) - 8) / (random() % 3 == 0 ? 2.0 : 1.0);
            if (random() % 12 == 0) position = kNaN;
            Float bpm = 30 + Float(random() % 300);
            if (random() % 5 == 0) bpm = oddTempos[random() % oddTempos.size()];
            tempos.push_back({position, bpm});
        }
        const Float chartBpm = random() % 6 == 0 ? oddTempos[random() % oddTempos.size()] : 150;
        const Float lengthMs = Float(random() % 40000) + (random() % 2 ? 0.5 : 0);
        // At ordinary tempos 600 beats outlast the longest song drawn, under 40 s, so the song's
        // end stops the scan. The bound of 7 makes the beat limit decide instead for most lengths.
        const Int scanBeats = random() % 4 == 0 ? 7 : 600;
        // This must come before both scans: neither receives the song, only the chart's tempo, and
        // they find the segments in the shared timings.
        ChartSetup::buildSegments(chartWith(tempos, 0, chartBpm));
        ASSERT_EQ(ChartSetup::lengthInBeats(lengthMs, chartBpm, scanBeats).beats,
                  walk(lengthMs, chartBpm, scanBeats))
            << "round " << round << ", " << tempos.size() << " tempo events, song " << lengthMs << " ms";
    }
}

TEST_F(ChartSetupTest, LengthScanCases) {
    struct Case {
        const char* what;
        std::vector<Tempo> tempos;
        Float lengthMs;
        Int beats;
        Bool usedChartBpm;
    };
    // At 150 bpm a beat lasts 400 ms, so beat 150 starts exactly at 60000 and counts. With 300 bpm
    // from beat 8, that beat starts at 3200 ms and (59900 - 3200) / 200 gives 283 more whole
    // beats, hence 291. The flag is true only where no usable tempo event exists, not where the
    // chart's tempo merely fills the beats before the first one.
    const std::vector<Case> cases = {
        {"60 s at 150 bpm", {{0, 150}}, 60000, 150, false},
        {"shorter than a beat", {{0, 150}}, 100, 0, false},
        {"no tempo event: the chart's 150 bpm", {}, 60000, 150, true},
        {"first tempo event at beat 8: the chart's tempo before it", {{8, 300}}, 59900, 291, false},
        {"events of tempo 0 or NaN, passed over: the chart's", {{0, 0}, {0, kNaN}}, 60000, 150, true},
        {"a song of 10^12 ms runs to the bound", {{0, 150}}, 1e12, ChartSetup::SCAN_BEATS - 1, false},
    };
    for (const Case& c : cases) {
        ChartSetup::buildSegments(chartWith(c.tempos, 0, 150));
        const ChartSetup::Length length = ChartSetup::lengthInBeats(c.lengthMs, 150);
        EXPECT_EQ(length.beats, c.beats) << c.what;
        EXPECT_EQ(length.usedChartBpm, c.usedChartBpm) << c.what;
    }

    // A segment of no tempo comes from no chart's events, but the scan bounds it all the same:
    // a tempo of 0 stops at once, a NaN one never ends.
    for (const auto& [bpm, beats] :
         {std::pair{Float(0), Int(0)}, std::pair{kNaN, ChartSetup::SCAN_BEATS - 1}}) {
        // The segment is installed directly because buildSegments passes over tempos of 0 and NaN
        // and would never produce it.
        TimingStruct::setTimings({make<TimingStruct>(0, bpm, -1, 0)});
        const ChartSetup::Length length = ChartSetup::lengthInBeats(60000, 150);
        EXPECT_EQ(length.beats, beats) << "tempo " << bpm;
        EXPECT_FALSE(length.usedChartBpm) << "tempo " << bpm;
    }
}

TEST_F(ChartSetupTest, SectionSpriteCount) {
    struct Case {
        Float targetY;
        Int count;
        Bool capped;
    };
    // The count is targetY / 640 + 1920, kept between 0 and 20000: 60000 gives 93.75 + 1920,
    // rounded to 2014. The last row lands exactly on 20000 and must not be reported as capped.
    const std::vector<Case> cases = {
        {60000, 2014, false}, {kNaN, 0, false},    {0, 1920, false},  {-1228800, 0, false},
        {1e12, 20000, true},  {kInf, 20000, true}, {-kInf, 0, false}, {(20000 - 1920) * 640.0, 20000, false},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a true left by a capped one cannot carry into the next.
        Bool capped = false;
        EXPECT_EQ(ChartSetup::sectionSpriteCount(c.targetY, &capped), c.count) << c.targetY;
        EXPECT_EQ(capped, c.capped) << c.targetY;
    }
}

TEST_F(ChartSetupTest, SilentLengthIsTheLastNoteEndAndOneSection) {
    rt::Dynamic song = chartWith({}, 2, 120);
    const auto note = [](Float time, Int lane, Float sustain) {
        return rt::Dynamic::array({rt::Dynamic(time), rt::Dynamic(lane), rt::Dynamic(sustain)});
    };
    // This note starts first but ends last, at 6500 ms against 6000, so taking the last note's
    // start would give the wrong length.
    song.get("notes").at(0).get("sectionNotes").push(note(5000, 1, 1500));
    song.get("notes").at(1).get("sectionNotes").push(note(6000, 2, 0));
    song.get("notes").at(1).get("sectionNotes").push(rt::Dynamic("not a note"));
    // One section is four beats, 2000 ms at 120 bpm. The text entry among the notes adds nothing.
    EXPECT_EQ(ChartSetup::silentLength(song), 6500 + 2000);

    song.set("bpm", Float(0)); // no section length to add
    EXPECT_EQ(ChartSetup::silentLength(song), 6500);
    // Without notes only the section remains: four beats of 400 ms.
    EXPECT_EQ(ChartSetup::silentLength(chartWith({}, 0, 150)), 1600);
}

TEST_F(ChartSetupTest, NotesLaidOutByLaneAndZoomedTime) {
    rt::Dynamic song = chartWith({}, 1);
    song.get("notes")
        .at(0)
        .get("sectionNotes")
        .push(rt::Dynamic::array({rt::Dynamic(Float(1500)), rt::Dynamic(Int(6)), rt::Dynamic(Float(1))}));
    // Only a time is given, so lane and hold must fall back to 0 without the note being dropped.
    song.get("notes").at(0).get("sectionNotes").push(rt::Dynamic::array({rt::Dynamic(Float(10))}));
    std::vector<ChartSetup::GridNote> seen;
    ChartSetup::layoutNotes(song, 0.5, 40, [&](const ChartSetup::GridNote& note) { seen.push_back(note); });
    // An ASSERT, since the lines below index both elements and must not run on a shorter list.
    ASSERT_EQ(seen.size(), 2u);
    // Lane 6 times the 40 pixel grid; y is the time times the zoom, 1500 * 0.5.
    EXPECT_EQ(seen[0].x, 240);
    EXPECT_EQ(seen[0].y, 750);
    EXPECT_EQ(seen[0].barHeight, 0); // floor(1501 * 0.5 - 750)
    EXPECT_EQ(seen[1].lane, 0);      // missing elements read as 0
    EXPECT_EQ(seen[1].y, 5);
}
