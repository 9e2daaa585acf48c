// The song clock: the hit window from the safe-frames setting, tempo changes, and the tempo
// map read from small charts.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/Conductor.h"

namespace {

struct ConductorTest : testing::Test {
    rt::Dynamic savedData;
    rt::TraceSink previousSink;
    std::vector<std::string> lines;

    void SetUp() override {
        savedData = NxG::save->data;
        NxG::save->data = rt::Dynamic::record();
        previousSink = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        rt::setTraceSink(previousSink);
        NxG::save->data = savedData;
        Conductor::changeBPM(100);
        Conductor::bpmChangeMap.clear();
        Conductor::safeFrames = 10;
        Conductor::safeZoneOffset = 166;
        Conductor::timeScale = 1;
    }

    std::vector<BpmChangeEntry> mapOf(const std::string& json) {
        Conductor::mapBPMChanges(rt::Json::parse(json));
        return Conductor::bpmChangeMap;
    }
};

// Sixteen-step sections; each entry of flags is {changeBPM, bpm} as JSON text, or empty for
// a plain section.
std::string chart(const std::string& bpm, const std::vector<std::string>& sections) {
    std::string text = "{\"bpm\": " + bpm + ", \"notes\": [";
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) text += ", ";
        text += "{\"lengthInSteps\": 16" + (sections[i].empty() ? "" : ", " + sections[i]) + "}";
    }
    return text + "]}";
}

} // namespace

TEST_F(ConductorTest, InitialValues) {
    // Checked before any other test of this binary touches the statics.
    EXPECT_EQ(Conductor::songPosition, 0);
    EXPECT_EQ(Conductor::safeFrames, 10);
    EXPECT_EQ(Conductor::safeZoneOffset, 166);
    EXPECT_EQ(Conductor::timeScale, 1.0);
    EXPECT_EQ(Conductor::bpm, 100);
    EXPECT_EQ(Conductor::crochet, 600);
    EXPECT_EQ(Conductor::stepCrochet, 150);
}

TEST_F(ConductorTest, HitWindowFromTheSafeFramesSetting) {
    struct Case {
        rt::Dynamic frames;
        Int safeFrames;
        Float offset, scale;
    };
    const Case cases[] = {
        {Int(5), 5, 83, 0.5},
        {Int(9), 9, 150, 150.0 / 166},
        {Int(10), 10, 166, 1.0},
        {Int(11), 11, 183, 183.0 / 166},
        {Int(20), 20, 333, 333.0 / 166},
        {Float(10.9), 10, 166, 1.0},
        {true, 1, 16, 16.0 / 166},
        {"12", 12, 200, 200.0 / 166},
        // Out of the options' 1 to 20, or no number at all: the default, never a window of
        // 0 ms, a negative one or one of hours.
        {rt::Dynamic(), 10, 166, 1.0},
        {Float(-3.7), 10, 166, 1.0},
        {Float(NAN), 10, 166, 1.0},
        {Float(1e300), 10, 166, 1.0},
        {Int(21), 10, 166, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames.toString());
        NxG::save->data.set("frames", c.frames);
        Conductor::recalculateTimings();
        EXPECT_EQ(Conductor::safeFrames, c.safeFrames);
        EXPECT_EQ(Conductor::safeZoneOffset, c.offset);
        EXPECT_DOUBLE_EQ(Conductor::timeScale, c.scale);
    }
    // Exactly 1, not merely close: the judgement windows are multiplied by it.
    NxG::save->data.set("frames", Int(10));
    Conductor::recalculateTimings();
    EXPECT_EQ(Conductor::timeScale, 1.0);
}

TEST_F(ConductorTest, ChangeBpmSetsTheLengthsWhateverTheFlag) {
    Conductor::songPosition = 1234;
    for (bool flag : {true, false}) {
        Conductor::changeBPM(150, flag);
        EXPECT_EQ(Conductor::bpm, 150);
        EXPECT_EQ(Conductor::crochet, 400);
        EXPECT_EQ(Conductor::stepCrochet, 100);
    }
    EXPECT_EQ(Conductor::songPosition, 1234);
    Conductor::songPosition = 0;
    // A tempo of 0 gives infinite lengths, nothing undefined.
    Conductor::changeBPM(0);
    EXPECT_TRUE(std::isinf(Conductor::crochet) && std::isinf(Conductor::stepCrochet));
}

TEST_F(ConductorTest, TempoMapFromCharts) {
    struct Case {
        const char* name;
        std::string json;
        std::string printed;
    };
    const Case cases[] = {
        {"third section at 150", chart("100", {"", "", "\"changeBPM\": true, \"bpm\": 150", ""}),
         "[{stepTime: 32, songTime: 4800, bpm: 150}]"},
        {"nothing flagged", chart("100", {"", "\"bpm\": 150", ""}), "[]"},
        {"first flagged with the chart's tempo", chart("120", {"\"changeBPM\": true, \"bpm\": 120", ""}),
         "[]"},
        {"first flagged with another tempo", chart("120", {"\"changeBPM\": true, \"bpm\": 90", ""}),
         "[{stepTime: 0, songTime: 0, bpm: 90}]"},
        {"two flagged with one new tempo",
         chart("100", {"", "\"changeBPM\": true, \"bpm\": 150", "\"changeBPM\": true, \"bpm\": 150", ""}),
         "[{stepTime: 16, songTime: 2400, bpm: 150}]"},
        {"changing section timed at its new tempo",
         chart("100", {"\"changeBPM\": true, \"bpm\": 200", "\"changeBPM\": true, \"bpm\": 100"}),
         "[{stepTime: 0, songTime: 0, bpm: 200}, {stepTime: 16, songTime: 1200, bpm: 100}]"},
        {"flags and tempos as Int, Float and text",
         chart("\"100\"", {"\"changeBPM\": 1, \"bpm\": \"150\"", "\"changeBPM\": 0.5, \"bpm\": 60",
                           "\"changeBPM\": \"2\", \"bpm\": 120.0", "\"changeBPM\": \"no\", \"bpm\": 75"}),
         "[{stepTime: 0, songTime: 0, bpm: 150}, {stepTime: 32, songTime: 3200, bpm: 120}]"},
        {"fractional lengths truncate",
         "{\"bpm\": 100, \"notes\": [{\"lengthInSteps\": 15.9}, {\"changeBPM\": true, \"bpm\": 50}]}",
         "[{stepTime: 15, songTime: 2250, bpm: 50}]"},
        {"no chart tempo and no notes", "{}", "[]"},
        // Tempos by the tempo rule, as the play screen's check reads them: a change the rule
        // refuses is passed over, the sections after it timed at the tempo before it; a chart
        // whose own tempo does not play has no time to count in.
        {"a change to a tempo the rule refuses",
         chart("100", {"", "\"changeBPM\": true, \"bpm\": \"1,5\"", "\"changeBPM\": true, \"bpm\": 150"}),
         "[{stepTime: 32, songTime: 4800, bpm: 150}]"},
        {"a chart tempo the rule refuses", chart("\"150x\"", {"\"changeBPM\": true, \"bpm\": 150"}), "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        const auto map = mapOf(c.json);
        EXPECT_EQ(Conductor::describe(map), c.printed);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("new BPM map BUDDY " + c.printed), std::string::npos) << lines[0];
    }
    // The starting tempo is the caller's business.
    EXPECT_EQ(Conductor::bpm, 100);
}

// A tempo of 0 would time every later section at infinity: the change is passed over.
TEST_F(ConductorTest, AFlaggedSectionWithoutTempoIsPassedOver) {
    const auto map = mapOf(chart("100", {"\"changeBPM\": true", "\"changeBPM\": true, \"bpm\": 120"}));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].bpm, 120);
    EXPECT_EQ(map[0].stepTime, 16);
    EXPECT_EQ(map[0].songTime, 2400);
}
