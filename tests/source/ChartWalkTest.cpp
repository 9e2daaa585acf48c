// The chart walk on small chart records: lanes and sides, times with the offsets, holds cut
// into steps, the opponent left out under optimisation, stable time order, and hostile
// records (non-numbers, endless holds) dropped or refused before anything is built.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "source/ChartWalk.h"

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
        ASSERT_EQ(entries.size(), 3u) << "the two finite notes and the note that is not an array (time 0)";
        EXPECT_EQ(entries[0].time, 100);
        EXPECT_EQ(entries[1].time, 0);
        EXPECT_EQ(entries[2].time, 200);
        EXPECT_EQ(entries[2].lane, 0);
        EXPECT_FALSE(entries[2].isParent) << "a hold that is no number has no pieces";
        ASSERT_EQ(traces.lines.size(), 1u) << "one line per chart";
        EXPECT_NE(traces.lines[0].find("Dropped 3 notes"), std::string::npos) << traces.lines[0];
    }
    {
        WalkTraces traces;
        auto options = step();
        options.offset = std::nan("");
        EXPECT_TRUE(ChartWalk::walk(chart("[[true, [[100, 0, 0], [200, 0, 0]]]]"), options).empty());
    }
    // A hold of a billion steps, an endless one, or a tempo of 0 (an endless step): refused or
    // empty, never allocated.
    EXPECT_THROW(ChartWalk::walk(chart("[[true, [[0, 0, 1e11]]]]"), step()), rt::Error);
    rt::Dynamic endless = chart("[[true, [[0, 0, 0]]]]");
    endless.get("notes").at(0).get("sectionNotes").at(0).setAt(2, std::numeric_limits<Float>::infinity());
    EXPECT_THROW(ChartWalk::walk(endless, step()), rt::Error);
    EXPECT_EQ(ChartWalk::walk(chart("[[true, [[0, 0, 1e11]]]]"), step(std::numeric_limits<Float>::infinity()))
                  .size(),
              1u);
    EXPECT_EQ(ChartWalk::walk(chart("[[true, [[0, 0, 500]]]]"), step(std::nan(""))).size(), 1u);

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
        EXPECT_EQ(std::string(e.what()), "Chart refused: it has more than 1000000 notes and sustain pieces");
    }
}
