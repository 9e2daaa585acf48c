// The chart as the editor writes it: the file's exact text, what reads back from it, and the
// one-line automatic copy.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/Json.h"
#include "source/ChartingState.h"
#include "source/Song.h"
#include "tests/support/TempDir.h"

namespace {
// Makes the value a Float, so number(0) is a floating zero, while the lanes are passed as Int.
rt::Dynamic number(Float value) {
    return rt::Dynamic(value);
}

rt::Dynamic section(rt::Dynamic notes, Bool mustHit, Float start, Float end) {
    rt::Dynamic record = rt::Dynamic::record();
    record.set("sectionNotes", notes);
    record.set("mustHitSection", mustHit);
    record.set("startTime", start);
    record.set("endTime", end);
    return record;
}

// Fractional times, an unknown key, a title outside ASCII, an empty section, an open end.
rt::Dynamic fixtureChart() {
    rt::Dynamic song = rt::Dynamic::record();
    // The two escaped bytes are the UTF-8 form of é. The space after them also ends the hex
    // escape, which would otherwise take in following hex digits.
    song.set("song", "Caf\xC3\xA9 Duel");
    song.set("bpm", Int(150));
    song.set("speed", Float(2.5));
    song.set("authorsNote", "kept");
    // 1000.5 and 1250.25 are exact in binary, so the test can compare what it reads back with
    // plain equality.
    rt::Dynamic notes =
        rt::Dynamic::array({rt::Dynamic::array({number(1000.5), rt::Dynamic(Int(5)), number(0)}),
                            rt::Dynamic::array({number(1250.25), rt::Dynamic(Int(1)), number(300)})});
    // At 150 beats a minute a beat is 400 ms, so the first section of four beats ends at 1600.
    // JSON has no literal for the infinity that closes the second.
    song.set("notes", rt::Dynamic::array(
                          {section(notes, true, 0, 1600), section(rt::Dynamic::array(), false, 1600,
                                                                  std::numeric_limits<Float>::infinity())}));
    // Written false, so that a true after reading can come from the reader alone.
    song.set("validScore", false);
    return song;
}
} // namespace

TEST(ChartFile, WrittenAsTheGoldenFileAndReadBack) {
    const std::string text = ChartingState::chartText(fixtureChart(), true);
    // The whole text is compared, so a change of key order, spacing or number format fails here
    // even if the chart would still read back the same.
    EXPECT_EQ(text,
              testsupport::slurp(std::string(TUVOLO_FIXTURES) + "/source/chart_editor/written-chart.json"));

    const rt::Dynamic back = Song::parseJSONshit(text);
    EXPECT_EQ(back.get("song").toString(), "Caf\xC3\xA9 Duel");
    EXPECT_EQ(back.get("speed").toFloat(), 2.5);
    EXPECT_EQ(back.get("authorsNote").toString(), "kept");
    EXPECT_TRUE(back.get("validScore").toBool()) << "the reader sets it";
    const rt::Dynamic sections = back.get("notes");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections.at(0).get("sectionNotes").at(1).at(0).toFloat(), 1250.25);
    EXPECT_EQ(sections.at(0).get("endTime").toFloat(), 1600);
    EXPECT_TRUE(sections.at(1).get("endTime").isNull()) << "the open end reads null";
    EXPECT_EQ(sections.at(1).get("sectionNotes").size(), 0u);

    // The automatic copy is the same document on one line.
    const std::string line = ChartingState::chartText(fixtureChart(), false);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Both parsed charts are written again with the same indent, which compares their contents
    // apart from the layout they were read from.
    EXPECT_EQ(rt::Json::stringify(Song::parseJSONshit(line), std::string(" ")),
              rt::Json::stringify(back, std::string(" ")));
}

TEST(ChartFile, ControlCharactersInATitleReadBack) {
    rt::Dynamic song = fixtureChart();
    // The nul is appended as a char, because a string built from a plain literal would end at it.
    const std::string title = std::string("Tab\there, bell\x07, nul") + '\0' + "end";
    song.set("song", title);
    for (const Bool indented : {true, false})
        EXPECT_EQ(Song::parseJSONshit(ChartingState::chartText(song, indented)).get("song").toString(),
                  title);
}
