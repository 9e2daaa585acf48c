// Tempo segments: open and closed segments and the lookups by beat and by song position; and
// the scroll speed the chart's events set at a beat, against the scan over the whole list that
// defines it: the value of the last event in the list among those placed before the beat.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "runtime/Error.h"
#include "source/Event.h"
#include "source/ScrollSpeedTrack.h"
#include "source/SegmentSearch.h"
#include "source/TimingStruct.h"

namespace {

struct TimingStructTest : testing::Test {
    rt::TraceSink previousSink;
    std::vector<std::string> lines;

    void SetUp() override {
        TimingStruct::clearTimings();
        previousSink = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        rt::setTraceSink(previousSink);
        TimingStruct::clearTimings();
    }

    // A new segment from beat at bpm, closing the previous one as the chart builders do.
    static void append(Float beat, Float bpm, Float offset = 0) {
        auto& all = TimingStruct::AllTimings;
        TimingStruct::addTiming(beat, bpm, -1, offset);
        if (all.size() < 2) return;
        auto& previous = all[all.size() - 2];
        previous->endBeat = beat;
        previous->length = (beat - previous->startBeat) / (previous->bpm / 60);
        all.back()->startTime = previous->startTime + previous->length;
    }
};

} // namespace

TEST_F(TimingStructTest, OpenAndGivenEnds) {
    TimingStruct::addTiming(0, 120, -1, 0);
    TimingStruct::addTiming(0, 120, 16, 0);
    TimingStruct::addTiming(4, 90, NAN, -1.5);
    const auto& all = TimingStruct::AllTimings;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(std::isinf(all[0]->endBeat) && std::isinf(all[0]->length));
    EXPECT_EQ(all[0]->startTime, 0);
    EXPECT_EQ(all[1]->endBeat, 16);
    EXPECT_TRUE(std::isinf(all[1]->length));
    EXPECT_TRUE(std::isnan(all[2]->endBeat));
    EXPECT_EQ(all[2]->startTime, -1.5);
    EXPECT_EQ(all[2]->bpm, 90);
    EXPECT_EQ(all[2]->startBeat, 4);
}

TEST_F(TimingStructTest, LookupsAcrossATempoChange) {
    append(0, 120);
    append(16, 60);
    const auto first = TimingStruct::AllTimings[0], second = TimingStruct::AllTimings[1];
    ASSERT_EQ(first->length, 8);
    ASSERT_EQ(second->startTime, 8);

    struct Beat {
        Float beat;
        Ref<TimingStruct> expected;
    };
    for (const Beat& c : {Beat{0, first}, Beat{15.99, first}, Beat{16, first}, Beat{16.01, second},
                          Beat{1e9, second}, Beat{-0.01, nullptr}, Beat{NAN, nullptr}}) {
        SCOPED_TRACE(c.beat);
        EXPECT_EQ(TimingStruct::getTimingAtBeat(c.beat), c.expected);
    }
    EXPECT_TRUE(lines.empty());

    struct Time {
        Float ms;
        Ref<TimingStruct> expected;
    };
    for (const Time& c : {Time{0, first}, Time{7999.9, first}, Time{8000, second}, Time{1e12, second}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(TimingStruct::getTimingAtTimestamp(c.ms), c.expected);
    }
    EXPECT_TRUE(lines.empty());

    EXPECT_EQ(TimingStruct::getTimingAtTimestamp(-1), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Apparently -1 is out of any segs"), std::string::npos) << lines[0];
}

TEST_F(TimingStructTest, ASegmentStartingAtAnOffsetAndAnEmptyList) {
    append(0, 120, -0.25);
    EXPECT_EQ(TimingStruct::getTimingAtTimestamp(-250), TimingStruct::AllTimings[0]);
    EXPECT_EQ(TimingStruct::getTimingAtTimestamp(-250.5), nullptr);

    TimingStruct::clearTimings();
    lines.clear();
    EXPECT_EQ(TimingStruct::getTimingAtBeat(0), nullptr);
    EXPECT_EQ(TimingStruct::getTimingAtTimestamp(0), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Apparently 0 is out of any segs"), std::string::npos);
}

// A countdown asks for negative positions every frame: one line when it starts, one with the
// count when a position falls in a segment again, and each countdown anew.
TEST_F(TimingStructTest, AFrameByFrameMissIsTracedOncePerRun) {
    append(0, 120);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        lines.clear();
        for (Float ms = -3000; ms < 0; ms += 10)
            EXPECT_EQ(TimingStruct::getTimingAtTimestamp(ms), nullptr);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Apparently -3000 is out of any segs"), std::string::npos) << lines[0];
        EXPECT_EQ(TimingStruct::getTimingAtTimestamp(0), TimingStruct::AllTimings[0]);
        EXPECT_EQ(TimingStruct::getTimingAtTimestamp(10), TimingStruct::AllTimings[0]);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find("TimingStruct.cpp"), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find("repeated 299 more times"), std::string::npos) << lines[1];
    }
}

// The frame's look-up by position gives what a walk over the segments from the first gives,
// for segments in time order and for hostile ones (tempo events out of order, a tempo of 0),
// and reads the list once per change however often it is asked.
TEST_F(TimingStructTest, LookupsByPositionMatchTheWalkAndReadTheListOncePerChange) {
    auto walk = [](Float ms) -> Ref<TimingStruct> {
        for (const auto& segment : TimingStruct::AllTimings)
            if (segment->startTime * 1000 <= ms && ms < (segment->startTime + segment->length) * 1000)
                return segment;
        return nullptr;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<Float, Float>> segments; // beat, bpm
    } cases[] = {
        {"in order", {{0, 120}, {8, 60}, {8, 90}, {20, 200}, {21, 100}}},
        {"out of order", {{0, 120}, {16, 60}, {4, 90}, {30, 150}}},
        {"a tempo of 0", {{0, 120}, {4, 0}, {8, 100}}},
        {"a negative tempo", {{0, 120}, {4, -60}, {8, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimingStruct::clearTimings();
        for (const auto& [beat, bpm] : c.segments)
            append(beat, bpm);
        for (Float ms = -500; ms < 30000; ms += 37.5)
            ASSERT_EQ(TimingStruct::getTimingAtTimestamp(ms), walk(ms)) << ms;
        for (Float ms : {4000.0, 8000.0, 3999.999, std::nan(""), std::numeric_limits<Float>::infinity(),
                         -std::numeric_limits<Float>::infinity()})
            ASSERT_EQ(TimingStruct::getTimingAtTimestamp(ms), walk(ms)) << ms;
    }

    TimingStruct::clearTimings();
    for (int i = 0; i < 20000; ++i)
        append(i * 4, 100 + i % 7);
    TimingStruct::getTimingAtTimestamp(0);
    const std::size_t before = SegmentSearch::segmentsChecked;
    for (int frame = 0; frame < 1000; ++frame)
        ASSERT_TRUE(TimingStruct::getTimingAtTimestamp(frame * 8.3));
    EXPECT_EQ(SegmentSearch::segmentsChecked, before) << "1,000 frames read no segment again";
    append(80000, 120);
    TimingStruct::getTimingAtTimestamp(0);
    EXPECT_EQ(SegmentSearch::segmentsChecked, before + 20001) << "a new segment: one more read of the list";
}

namespace {

std::optional<Float> scanSpeeds(const rt::Dynamic& events, Float beat) {
    std::optional<Float> speed;
    for (size_t i = 0; i < events.size(); ++i) {
        const Ref<Event> e = events.at(i).as<Event>();
        if (e->type == "Scroll Speed Change" && e->position < beat) speed = e->value.toFloat();
    }
    return speed;
}

} // namespace

TEST(ScrollSpeedTrack, SpeedsMatchTheScanForwardAndBack) {
    struct Spec {
        Float position;
        Float value;
        const char* type;
    } specs[] = {
        {8, 2, "Scroll Speed Change"},  {2, 1.5, "Scroll Speed Change"}, {4, 9, "BPM Change"},
        {2, 3, "Scroll Speed Change"},  {NAN, 7, "Scroll Speed Change"}, {12, 0.5, "Scroll Speed Change"},
        {-1, 4, "Scroll Speed Change"}, {12, 5, "Scroll Speed Change"},  {6, 1, "Scroll Speed Change"}};
    rt::Dynamic events = rt::Dynamic::array();
    for (const Spec& s : specs)
        events.push(rt::Dynamic(make<Event>("e", s.position, rt::Dynamic(s.value), s.type)));
    ScrollSpeedTrack track(events);
    std::vector<Float> beats;
    for (Float b = -2; b < 15; b += 0.25)
        beats.push_back(b);
    // Back in time (a restart from a later start, a rewind) and jumps.
    for (Float b : {14.0, 3.0, 2.0, 2.0, 12.0, 12.25, -5.0, 100.0, static_cast<double>(NAN), 6.0})
        beats.push_back(b);
    for (Float beat : beats)
        ASSERT_EQ(track.speedAt(beat), scanSpeeds(events, beat)) << beat;
}

TEST(ScrollSpeedTrack, AFrameReadsNoEvent) {
    rt::Dynamic events = rt::Dynamic::array();
    for (int i = 0; i < 200000; ++i)
        events.push(
            rt::Dynamic(make<Event>("e", Float(i) / 8, rt::Dynamic(1 + i % 3), "Scroll Speed Change")));
    const std::size_t before = ScrollSpeedTrack::eventsRead;
    ScrollSpeedTrack track(events);
    EXPECT_EQ(ScrollSpeedTrack::eventsRead - before, 200000u);
    for (int frame = 0; frame < 5000; ++frame) {
        // The last event before the beat is the one at the largest eighth below it.
        const Float beat = frame * 0.05;
        const int last = int(std::ceil(beat * 8)) - 1;
        ASSERT_EQ(track.speedAt(beat), last < 0 ? std::nullopt : std::optional<Float>(1 + last % 3)) << beat;
    }
    EXPECT_EQ(ScrollSpeedTrack::eventsRead - before, 200000u) << "frames read the list no more";
    EXPECT_TRUE(track.tracks(events));
    events.push(rt::Dynamic(make<Event>("e", 0, rt::Dynamic(1), "Scroll Speed Change")));
    EXPECT_FALSE(track.tracks(events)) << "a longer list is tracked afresh";
}
