// Tempo segments: open and closed segments and the lookups by beat and by song position.

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Error.h"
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
