// The chart walk on small chart records: lanes and sides, times with the offsets, holds cut
// into steps, the opponent left out under optimisation, stable time order, and hostile
// records (non-numbers, endless holds) dropped or refused before anything is built; and whether
// a chart can be played: the tempo values the chart, a section's tempo change and a "BPM Change"
// event may hold, and the charts the note walk refuses, each told as one reason.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/ChartWalk.h"
#include "source/Event.h"
#include "source/PlayableChart.h"
#include "tests/source/SettingsStore.h"

namespace {

// A chart from its sections' JSON: [[mustHitSection, [[time, lane, hold], ...]], ...].
rt::Dynamic chart(const std::string& sectionsJson) {
    rt::Dynamic song = rt::Dynamic::record();
    rt::Dynamic notes = rt::Dynamic::array();
    const rt::Dynamic sections = rt::Json::parse(sectionsJson);
    for (size_t i = 0; i < sections.size(); ++i) {
        rt::Dynamic section = rt::Dynamic::record();
        section.set("mustHitSection", sections.at(i).at(0));
        section.set("sectionNotes", sections.at(i).at(1));
        notes.push(section);
    }
    song.set("notes", notes);
    return song;
}

ChartWalk::Options step(Float stepCrochet = 100) {
    ChartWalk::Options options;
    options.stepCrochet = stepCrochet;
    return options;
}

struct WalkTraces {
    std::vector<std::string> lines;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    ~WalkTraces() { rt::setTraceSink(previous); }
};

} // namespace

TEST(ChartWalk, LanesAndSides) {
    struct Case {
        const char* what;
        const char* sections;
        Int lane;
        Bool mustPress;
    } cases[] = {
        {"lane 5 in a player section: the opponent's lane 1", "[[true, [[0, 5, 0]]]]", 1, false},
        {"lane 2 in an opponent section", "[[false, [[0, 2, 0]]]]", 2, false},
        {"lane 2 in a player section", "[[true, [[0, 2, 0]]]]", 2, true},
        {"lane 9: lane 1 on the other side", "[[false, [[0, 9, 0]]]]", 1, true},
        {"a fractional lane is cut", "[[true, [[0, 6.7, 0]]]]", 2, false},
        {"no lane and no side: lane 0 of the opponent", "[[null, [[0]]]]", 0, false},
        {"a negative lane keeps its sign", "[[true, [[0, -1, 0]]]]", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entries = ChartWalk::walk(chart(c.sections), step());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].lane, c.lane);
        EXPECT_EQ(entries[0].mustPress, c.mustPress);
        EXPECT_FALSE(entries[0].isParent);
    }
}

TEST(ChartWalk, TimesTakeBothOffsetsAndStayAtOrAfterZero) {
    auto options = step();
    options.offset = -20;
    auto entries = ChartWalk::walk(chart("[[true, [[0, 0, 0], [100, 0, 0]]]]"), options);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].time, 0) << "not -20";
    EXPECT_EQ(entries[1].time, 80);

    options.offset = 20;
    options.songOffset = 15;
    entries = ChartWalk::walk(chart("[[true, [[100, 0, 0]]]]"), options);
    EXPECT_EQ(entries[0].time, 135);
}

TEST(ChartWalk, HoldsBecomeOnePiecePerWholeStep) {
    struct Case {
        Float hold; // in steps of 100 ms
        std::vector<Float> pieceTimes;
        Bool isParent;
    } cases[] = {
        {2.5, {1100, 1200}, true},     {0.5, {}, true}, {0, {}, false}, {-3, {}, false},
        {3, {1100, 1200, 1300}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hold);
        const auto entries =
            ChartWalk::walk(chart("[[true, [[1000, 6, " + std::to_string(c.hold * 100) + "]]]]"), step());
        ASSERT_EQ(entries.size(), 1 + c.pieceTimes.size());
        EXPECT_EQ(entries[0].isParent, c.isParent);
        EXPECT_FALSE(entries[0].isSustain);
        EXPECT_EQ(entries[0].sustainLength, c.hold * 100);
        for (size_t i = 0; i < c.pieceTimes.size(); ++i) {
            const ChartWalk::Entry& piece = entries[i + 1];
            EXPECT_TRUE(piece.isSustain);
            EXPECT_EQ(piece.time, c.pieceTimes[i]);
            EXPECT_EQ(piece.head, 0);
            EXPECT_EQ(piece.spotInLine, Int(i));
            EXPECT_EQ(piece.lane, 2);
            EXPECT_FALSE(piece.mustPress) << "a piece is on its head's side";
        }
    }
}

TEST(ChartWalk, OptimisationLeavesTheOpponentOut) {
    auto options = step();
    options.optimize = true;
    EXPECT_TRUE(ChartWalk::walk(chart("[[false, [[0, 1, 300], [10, 2, 0]]], [true, [[20, 5, 0]]]]"), options)
                    .empty());
    const auto entries = ChartWalk::walk(chart("[[true, [[0, 1, 0], [10, 5, 200]]]]"), options);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lane, 1);
}

TEST(ChartWalk, TimeOrderIsStable) {
    // Equal times in different sections keep chart order; the hold's pieces interleave.
    const auto entries = ChartWalk::walk(
        chart("[[true, [[300, 0, 0], [100, 1, 250]]], [false, [[300, 2, 0], [100, 3, 0], [200, 0, 0]]]]"),
        step());
    ASSERT_EQ(entries.size(), 7u);
    std::vector<std::pair<Float, Int>> sorted;
    for (size_t i : ChartWalk::timeOrder(entries))
        sorted.push_back({entries[i].time, entries[i].isSustain ? 10 + entries[i].lane : entries[i].lane});
    EXPECT_EQ(sorted, (std::vector<std::pair<Float, Int>>{
                          {100, 1}, {100, 3}, {200, 11}, {200, 0}, {300, 0}, {300, 11}, {300, 2}}));
}

TEST(ChartWalk, HostileRecordsAreDroppedOrRefused) {
    {
        WalkTraces traces;
        // JSON has no infinities; the chart editor and scripts can store them.
        rt::Dynamic song =
            chart(R"([[true, [["x", 0, 0], [100, 0, 0], [0, 0, 0], [0, 0, 0], "no note", [200, "y", "z"]]],
                                     [true, "no notes"], ["no section"]])");
        const rt::Dynamic notes = song.get("notes").at(0).get("sectionNotes");
        notes.at(2).setAt(0, std::numeric_limits<Float>::infinity());
        notes.at(3).setAt(0, -std::numeric_limits<Float>::infinity());
        const auto entries = ChartWalk::walk(song, step());
        ASSERT_EQ(entries.size(), 2u) << "the two notes with a finite time";
        EXPECT_EQ(entries[0].time, 100);
        EXPECT_EQ(entries[1].time, 200);
        EXPECT_EQ(entries[1].lane, 0);
        EXPECT_FALSE(entries[1].isParent) << "a hold that is no number has no pieces";
        ASSERT_EQ(traces.lines.size(), 1u) << "one line per chart";
        EXPECT_NE(traces.lines[0].find("Dropped 4 notes"), std::string::npos) << traces.lines[0];
    }
    {
        WalkTraces traces;
        auto options = step();
        options.offset = std::nan("");
        EXPECT_TRUE(ChartWalk::walk(chart("[[true, [[100, 0, 0], [200, 0, 0]]]]"), options).empty());
    }
    // A hold of a billion steps or an endless one: refused, never allocated.
    EXPECT_THROW(ChartWalk::walk(chart("[[true, [[0, 0, 1e11]]]]"), step()), rt::Error);
    rt::Dynamic endless = chart("[[true, [[0, 0, 0]]]]");
    endless.get("notes").at(0).get("sectionNotes").at(0).setAt(2, std::numeric_limits<Float>::infinity());
    EXPECT_THROW(ChartWalk::walk(endless, step()), rt::Error);

    auto limited = step();
    limited.limit = 5;
    EXPECT_EQ(ChartWalk::walk(chart("[[true, [[0, 0, 400]]]]"), limited).size(), 5u) << "exactly the limit";
    EXPECT_THROW(ChartWalk::walk(chart("[[true, [[0, 0, 500]]]]"), limited), rt::Error);
    EXPECT_THROW(
        ChartWalk::walk(chart("[[true, [[0, 0, 0], [1, 0, 0], [2, 0, 0], [3, 0, 0], [4, 0, 0], [5, 0, 0]]]]"),
                        limited),
        rt::Error);
    try {
        ChartWalk::walk(chart("[[true, [[0, 0, 1e11]]]]"), step());
    } catch (const rt::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Chart refused: it has more than 30000 notes and sustain pieces");
    }
}

// Entries of a section's notes that are not an array with a numeric time are no notes at all,
// not notes at 0 ms in lane 0.
TEST(ChartWalk, EntriesThatAreNoNotesAreSkipped) {
    for (const char* entry :
         {"null", "3000", "{}", "[]", "[true]", "[\"500\", 1, 0]", "[null, 2, 0]", "\"x\""}) {
        SCOPED_TRACE(entry);
        WalkTraces traces;
        const auto entries =
            ChartWalk::walk(chart(std::string("[[true, [") + entry + ", [700, 3, 0]]]]"), step());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].time, 700);
        EXPECT_EQ(entries[0].lane, 3);
    }
}

// The step length comes from the chart's tempo: one that is not a positive finite number
// would place a hold's pieces before their head (a negative tempo) or nowhere.
TEST(ChartWalk, AStepThatIsNoLengthIsRefused) {
    const Float cases[] = {0, -150, std::numeric_limits<Float>::infinity(),
                           -std::numeric_limits<Float>::infinity(), std::nan("")};
    for (Float stepCrochet : cases) {
        SCOPED_TRACE(stepCrochet);
        try {
            ChartWalk::walk(chart("[[true, [[100, 0, -500], [200, 1, 0]]]]"), step(stepCrochet));
            ADD_FAILURE() << "not refused";
        } catch (const rt::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Chart refused: its tempo gives no step length");
        }
    }
    EXPECT_EQ(ChartWalk::walk(chart("[[true, [[100, 0, -500], [200, 1, 0]]]]"), step(150)).size(), 2u)
        << "a negative hold at a positive tempo has no pieces";
}

namespace {

rt::Dynamic playableChart(const std::string& json) {
    return rt::Json::parse(json);
}

// A chart of one section with one held note at the tempo given, as JSON text.
std::string withTempo(const std::string& bpm) {
    return R"({"song": "T", "bpm": )" + bpm +
           R"(, "notes": [{"mustHitSection": true, "sectionNotes": [[0, 0, 600], [1000, 1, 0]]}]})";
}

} // namespace

TEST(PlayableChart, TempoValues) {
    ScratchStore store;
    struct Case {
        const char* bpm; // JSON
        bool playable;
    } cases[] = {
        {"120", true},       {"1", true},           {"5000", true},   {"\"150\"", true}, {"87.5", true},
        {"0", false},        {"1e-9", false},       {"-100", false},  {"5001", false},   {"1e300", false},
        {"null", false},     {"\"1e400\"", false},  {"\"x\"", false}, {"[]", false},     {"true", false},
        {"\" 150 \"", true}, {"\"150abc\"", false}, {"0.5", false},   {"6000", false},   {"4.94e-324", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        // The chart's own tempo.
        const auto own = PlayableChart::refusal(playableChart(withTempo(c.bpm)));
        EXPECT_EQ(!own, c.playable) << own.value_or("");
        if (own) {
            EXPECT_EQ(own->rfind("Chart refused: its tempo ", 0), 0u) << *own;
            EXPECT_NE(own->find("is not a number from 1 to 5000"), std::string::npos) << *own;
        }

        // A section's tempo change, taken only where the section changes the tempo.
        rt::Dynamic changed = playableChart(withTempo("120"));
        rt::Dynamic section = changed.get("notes").at(0);
        section.set("bpm", rt::Json::parse(c.bpm));
        EXPECT_FALSE(PlayableChart::refusal(changed)) << "no change asked";
        section.set("changeBPM", true);
        const auto bySection = PlayableChart::refusal(changed);
        EXPECT_EQ(!bySection, c.playable);
        if (bySection) {
            EXPECT_EQ(bySection->rfind("Chart refused: the tempo change of section 0: its tempo ", 0), 0u)
                << *bySection;
        }

        // A tempo event, as a record from the file and as the play screen's Event.
        for (bool asEvent : {false, true}) {
            rt::Dynamic events = rt::Dynamic::array();
            rt::Dynamic other = rt::Dynamic::record();
            other.set("type", "Scroll Speed Change");
            other.set("value", rt::Json::parse(c.bpm));
            events.push(other);
            if (asEvent) {
                events.push(rt::Dynamic(make<Event>("x", 0, rt::Json::parse(c.bpm), "BPM Change")));
            } else {
                rt::Dynamic tempo = rt::Dynamic::record();
                tempo.set("type", "BPM Change");
                tempo.set("value", rt::Json::parse(c.bpm));
                events.push(tempo);
            }
            rt::Dynamic withEvents = playableChart(withTempo("120"));
            withEvents.set("eventObjects", events);
            const auto byEvent = PlayableChart::refusal(withEvents);
            EXPECT_EQ(!byEvent, c.playable) << asEvent;
            if (byEvent) {
                // Named as the chart editor lists it, by its place when it has no name or beat.
                const std::string where = asEvent ? "the tempo change \"x\" at beat 0: its tempo "
                                                  : "the tempo change 1: its tempo ";
                EXPECT_EQ(byEvent->rfind("Chart refused: " + where, 0), 0u) << *byEvent;
            }
        }
    }
    rt::Dynamic nan = rt::Dynamic::record();
    nan.set("bpm", std::numeric_limits<Float>::quiet_NaN());
    EXPECT_TRUE(PlayableChart::refusal(nan));
    EXPECT_TRUE(PlayableChart::refusal(rt::Dynamic()));
}

// A tempo change stands at a beat from 0 up; a missing or null position is beat 0. One that
// stands elsewhere is refused, named by its name (never by the position at fault) or its place.
TEST(PlayableChart, TempoChangePositions) {
    ScratchStore store;
    struct Case {
        const char* change;  // JSON fields of the second event
        const char* refusal; // null: the chart plays
    } cases[] = {
        {R"("name": "up", "position": 8)", nullptr},
        {R"("name": "up", "position": "8")", nullptr},
        {R"("name": "up", "position": null)", nullptr},
        {R"("name": "up")", nullptr},
        {R"("name": "up", "position": "x")",
         "the tempo change \"up\": its position x is not a beat from 0 up"},
        {R"("name": "up", "position": "8x")",
         "the tempo change \"up\": its position 8x is not a beat from 0 up"},
        {R"("name": "up", "position": -4)",
         "the tempo change \"up\": its position -4 is not a beat from 0 up"},
        {R"("name": "up", "position": true)",
         "the tempo change \"up\": its position true is not a beat from 0 up"},
        {R"("position": -0.5)", "the tempo change 1: its position -0.5 is not a beat from 0 up"},
        {R"("name": "up", "position": -4, "value": 6000)",
         "the tempo change \"up\": its position -4 is not a beat from 0 up"},
        {R"("name": "up", "position": 8, "value": 6000)",
         "the tempo change \"up\" at beat 8: its tempo 6000 is not a number from 1 to 5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        std::string fields = c.change;
        if (fields.find("\"value\"") == std::string::npos) fields += R"(, "value": 150)";
        rt::Dynamic song = playableChart(withTempo("120"));
        song.set(
            "eventObjects",
            rt::Json::parse(R"([{"name": "Init BPM", "position": 0, "value": 120, "type": "BPM Change"}, {)" +
                            fields + R"(, "type": "BPM Change"}])"));
        const auto refusal = PlayableChart::refusal(song);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal, std::string("Chart refused: ") + c.refusal);
    }
    // A word read by the play screen into its Event is a position of NaN.
    rt::Dynamic song = playableChart(withTempo("120"));
    song.set("eventObjects",
             rt::Dynamic::array({rt::Dynamic(make<Event>("up", std::nan(""), Int(150), "BPM Change"))}));
    EXPECT_EQ(PlayableChart::refusal(song).value_or(""),
              "Chart refused: the tempo change \"up\": its position NaN is not a beat from 0 up");
}

// A hold of a million pieces is a small file: the walk's bound refuses it before any note is
// built, and a chart at the bound still plays.
TEST(PlayableChart, TheNoteBoundCountsWhatTheChartBuilds) {
    ScratchStore store;
    const auto huge = PlayableChart::refusal(playableChart(
        R"({"song": "T", "bpm": 100, "notes": [{"mustHitSection": true, "sectionNotes": [[1000, 4, 2e8]]}]})"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(*huge, "Chart refused: it has more than 30000 notes and sustain pieces");
    // 150 ms steps: a head and 29,999 pieces.
    const std::string atBound = R"({"song": "T", "bpm": 100, "notes": [{"mustHitSection": true,
                                  "sectionNotes": [[0, 0, 4499850]]}]})";
    EXPECT_FALSE(PlayableChart::refusal(playableChart(atBound)));
    const std::string overBound = R"({"song": "T", "bpm": 100, "notes": [{"mustHitSection": true,
                                  "sectionNotes": [[0, 0, 4500000]]}]})";
    EXPECT_TRUE(PlayableChart::refusal(playableChart(overBound)));
}
