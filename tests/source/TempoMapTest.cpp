// A chart's tempo map: the segments its "BPM Change" events or its sections' tempo changes
// give, the one rule where both are given, and the tempo rule the map shares with the play
// screen's check.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Json.h"
#include "source/Conductor.h"
#include "source/PlayableChart.h"
#include "source/TempoMap.h"
#include "source/TimingStruct.h"

namespace {

struct Segment {
    Float startBeat, bpm, startTime; // startTime in seconds
};

// A 100 BPM chart: one section per entry (16 steps unless the entry says), each entry the
// section's extra fields as JSON text; events as a JSON list, or none.
rt::Dynamic chartOf(const std::vector<std::string>& sections, const std::string& events) {
    std::string text = R"({"bpm": 100, "notes": [)";
    for (size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) text += ", ";
        std::string fields =
            sections[i].find("lengthInSteps") == std::string::npos ? R"("lengthInSteps": 16)" : "";
        if (!sections[i].empty()) fields += (fields.empty() ? "" : ", ") + sections[i];
        text += "{" + fields + "}";
    }
    text += "]";
    if (!events.empty()) text += R"(, "eventObjects": )" + events;
    return rt::Json::parse(text + "}");
}

std::string tempoEvents(const std::vector<std::pair<Float, Float>>& changes) {
    std::string text = "[";
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) text += ", ";
        text += R"({"name": "t", "type": "BPM Change", "position": )" + std::to_string(changes[i].first) +
                R"(, "value": )" + std::to_string(changes[i].second) + "}";
    }
    return text + "]";
}

// Tempo events given as values of any kind, for what JSON cannot hold.
rt::Dynamic tempoEventsOf(const std::vector<std::pair<rt::Dynamic, rt::Dynamic>>& changes) {
    rt::Dynamic events = rt::Dynamic::array();
    for (const auto& [position, value] : changes) {
        rt::Dynamic event = rt::Dynamic::record();
        event.set("name", "t");
        event.set("type", "BPM Change");
        event.set("position", position);
        event.set("value", value);
        events.push(event);
    }
    return events;
}

const std::string kToTwoHundred = R"("changeBPM": true, "bpm": 200)";

void expectMap(const rt::Dynamic& chart, const std::vector<Segment>& expected) {
    const std::vector<Ref<TimingStruct>> segments = TempoMap::segments(chart);
    ASSERT_EQ(segments.size(), expected.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(segments[i]->startBeat, expected[i].startBeat);
        EXPECT_EQ(segments[i]->bpm, expected[i].bpm);
        EXPECT_NEAR(segments[i]->startTime, expected[i].startTime, 1e-12);
        if (i + 1 < segments.size()) {
            EXPECT_EQ(segments[i]->endBeat, expected[i + 1].startBeat) << "closed by the next";
            EXPECT_NEAR(segments[i]->startTime + segments[i]->length, expected[i + 1].startTime, 1e-12);
        } else {
            EXPECT_TRUE(std::isinf(segments[i]->endBeat) && std::isinf(segments[i]->length)) << "open";
        }
    }
}

} // namespace

TEST(TempoMap, EitherWayOfSayingAChangeGivesOneMapAndTheEventsRuleWhereTheyDisagree) {
    const std::vector<Segment> changeAtBeat8 = {{0, 100, 0}, {8, 200, 4.8}};
    struct Case {
        const char* what;
        rt::Dynamic chart;
        std::vector<Segment> segments;
    };
    const std::vector<Case> cases = {
        {"the section's change, no events", chartOf({"", "", kToTwoHundred, ""}, ""), changeAtBeat8},
        {"the section's change beside the starting tempo's event",
         chartOf({"", "", kToTwoHundred, ""}, tempoEvents({{0, 100}})), changeAtBeat8},
        {"the events alone", chartOf({"", "", "", ""}, tempoEvents({{0, 100}, {8, 200}})), changeAtBeat8},
        {"both, agreeing", chartOf({"", "", kToTwoHundred, ""}, tempoEvents({{0, 100}, {8, 200}})),
         changeAtBeat8},
        {"both, disagreeing: the events",
         chartOf({"", R"("changeBPM": true, "bpm": 150)", "", ""}, tempoEvents({{0, 100}, {8, 200}})),
         changeAtBeat8},
        {"events at another starting tempo are the map: the sections are not read",
         chartOf({"", "", kToTwoHundred, ""}, tempoEvents({{0, 120}})),
         {{0, 120, 0}}},
        {"an event that restates the starting tempo past beat 0 is the map too",
         chartOf({"", "", kToTwoHundred, ""}, tempoEvents({{0, 100}, {12, 100}})),
         {{0, 100, 0}, {12, 100, 7.2}}},
        {"sections: there and back",
         chartOf({"", "", kToTwoHundred, R"("changeBPM": true, "bpm": 100)", ""}, tempoEvents({{0, 100}})),
         {{0, 100, 0}, {8, 200, 4.8}, {12, 100, 6.0}}},
        {"sections: a change in the first section replaces the chart's tempo",
         chartOf({R"("changeBPM": true, "bpm": 120)", ""}, ""),
         {{0, 120, 0}}},
        {"sections: a change to no tempo is passed over",
         chartOf({"", "", R"("changeBPM": true)", kToTwoHundred}, ""),
         {{0, 100, 0}, {12, 200, 7.2}}},
        {"sections: of two changes at one beat the later",
         chartOf({"", "", R"("lengthInSteps": 0, "changeBPM": true, "bpm": 150)", kToTwoHundred}, ""),
         changeAtBeat8},
        {"sections: a change behind the last (a section of negative length) is passed over",
         chartOf({"", "", kToTwoHundred, R"("lengthInSteps": -64)", R"("changeBPM": true, "bpm": 150)"}, ""),
         changeAtBeat8},
        {"an event at no beat is left out",
         chartOf({"", "", kToTwoHundred, ""},
                 R"([{"type": "BPM Change", "position": "soon", "value": 300}])"),
         changeAtBeat8},
        {"an event without a position stands at beat 0",
         chartOf({"", ""}, R"([{"type": "BPM Change", "value": 100}, {"type": "BPM Change", "value": 120}])"),
         {{0, 120, 0}}},
        {"a first event past beat 0: the chart's tempo before it", chartOf({"", ""}, tempoEvents({{8, 200}})),
         changeAtBeat8},
        {"nothing said: no segment, the chart's tempo throughout", chartOf({"", ""}, ""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectMap(c.chart, c.segments);
    }
}

// The events take effect in the order of their beats, whatever the list's; an event the play
// screen's check would refuse (a tempo outside 1 to 5000 or none, a position that is no beat
// from 0 up) is passed over, as a section's change to such a tempo is, and says nothing for the
// rule. A missing or null position is beat 0; a text that is wholly a number is that number.
TEST(TempoMap, EventsPlayInBeatOrderAndThoseThatCannotPlayArePassedOver) {
    const Float nan = std::nan("");
    const Float inf = std::numeric_limits<Float>::infinity();
    const std::vector<Segment> changeAtBeat8 = {{0, 100, 0}, {8, 200, 4.8}};
    using Changes = std::vector<std::pair<rt::Dynamic, rt::Dynamic>>;
    const auto withEvents = [](const Changes& changes, std::vector<std::string> sections = {"", "", "", ""}) {
        rt::Dynamic chart = chartOf(sections, "");
        chart.set("eventObjects", tempoEventsOf(changes));
        return chart;
    };
    struct Case {
        const char* what;
        rt::Dynamic chart;
        std::vector<Segment> segments;
    };
    const std::vector<Case> cases = {
        {"listed 0, 16, 8",
         withEvents({{0, 100}, {16, 60}, {8, 200}}),
         {{0, 100, 0}, {8, 200, 4.8}, {16, 60, 7.2}}},
        {"listed backwards", withEvents({{8, 200}, {0, 100}}), changeAtBeat8},
        {"a tempo of 0", withEvents({{0, 100}, {8, 200}, {12, 0}}), changeAtBeat8},
        {"a negative tempo", withEvents({{0, 100}, {8, 200}, {12, -60}}), changeAtBeat8},
        {"a word for a tempo", withEvents({{0, 100}, {8, 200}, {12, "fast"}}), changeAtBeat8},
        {"no tempo", withEvents({{0, 100}, {8, 200}, {12, rt::Dynamic()}}), changeAtBeat8},
        {"a tempo of NaN", withEvents({{0, 100}, {8, 200}, {12, nan}}), changeAtBeat8},
        {"an infinite tempo", withEvents({{0, 100}, {8, 200}, {12, inf}}), changeAtBeat8},
        {"a tempo below 1", withEvents({{0, 100}, {8, 200}, {12, 0.5}}), changeAtBeat8},
        {"a tempo above 5000", withEvents({{0, 100}, {8, 200}, {12, 6000}}), changeAtBeat8},
        {"a denormal tempo", withEvents({{0, 100}, {8, 200}, {12, 4.94e-324}}), changeAtBeat8},
        {"a tempo text with more after the number", withEvents({{0, 100}, {8, 200}, {12, "90bpm"}}),
         changeAtBeat8},
        {"tempo and position in text", withEvents({{0, 100}, {" 8 ", "200"}}), changeAtBeat8},
        {"a null position: beat 0", withEvents({{0, 100}, {rt::Dynamic(), 120}}), {{0, 120, 0}}},
        {"a position that is a word", withEvents({{0, 100}, {"x", 75}, {8, 200}}), changeAtBeat8},
        {"an infinite position", withEvents({{0, 100}, {inf, 75}, {8, 200}}), changeAtBeat8},
        {"a tempo of 0 before another at its beat", withEvents({{0, 100}, {8, 0}, {8, 200}}), changeAtBeat8},
        {"two at one beat: the later in the list", withEvents({{0, 100}, {8, 150}, {8, 200}}), changeAtBeat8},
        {"two at one beat listed after a later one",
         withEvents({{12, 60}, {8, 150}, {0, 100}, {8, 200}}),
         {{0, 100, 0}, {8, 200, 4.8}, {12, 60, 6.0}}},
        {"a first event at a negative beat", withEvents({{-4, 120}, {8, 200}}), changeAtBeat8},
        {"unusable events alone say nothing: the sections' change",
         withEvents({{8, 0}, {-4, 120}, {12, "fast"}, {16, 6000}}, {"", "", kToTwoHundred, ""}),
         changeAtBeat8},
        {"a section's change to a tempo above 5000 is passed over",
         chartOf({"", "", R"("changeBPM": true, "bpm": 6000)", kToTwoHundred}, ""),
         {{0, 100, 0}, {12, 200, 7.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectMap(c.chart, c.segments);
    }
}

// A section's tempo change is read by the tempo rule wherever the chart's tempo is read: the map
// passes over one the rule refuses (the sections after it keep the tempo before it), the song
// clock's section changes and their times with it, and the play screen's check refuses the
// chart naming the section and why. A text that is wholly a number plays as that number.
TEST(TempoMap, ASectionsTempoChangePlaysExactlyWhenTheCheckTakesIt) {
    struct Case {
        const char* bpm; // the third section's "bpm", as JSON
        const char* shown;
    };
    const Case refused[] = {{R"("1,5")", "1,5"},   {R"("150x")", "150x"}, {"true", "true"}, {"6000", "6000"},
                            {R"("fast")", "fast"}, {"0.5", "0.5"},        {"null", "none"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.bpm);
        const rt::Dynamic chart =
            chartOf({"", "", std::string(R"("changeBPM": true, "bpm": )") + c.bpm, kToTwoHundred}, "");
        expectMap(chart, {{0, 100, 0}, {12, 200, 7.2}});
        Conductor::mapBPMChanges(chart);
        EXPECT_EQ(Conductor::describe(Conductor::bpmChangeMap), "[{stepTime: 48, songTime: 7200, bpm: 200}]");
        EXPECT_EQ(PlayableChart::refusal(chart),
                  std::string("Chart refused: the tempo change of section 2: its tempo ") + c.shown +
                      " is not a number from 1 to 5000");
    }

    const rt::Dynamic inText = chartOf({"", "", R"("changeBPM": true, "bpm": "150")", kToTwoHundred}, "");
    expectMap(inText, {{0, 100, 0}, {8, 150, 4.8}, {12, 200, 6.4}});
    Conductor::mapBPMChanges(inText);
    EXPECT_EQ(Conductor::describe(Conductor::bpmChangeMap),
              "[{stepTime: 32, songTime: 4800, bpm: 150}, {stepTime: 48, songTime: 6400, bpm: 200}]");
    EXPECT_FALSE(PlayableChart::refusal(inText));
    Conductor::bpmChangeMap.clear();
}
