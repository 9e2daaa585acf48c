// The chart reader over small chart files: where a chart name and folder lead, what is cut
// from the end of the text, the record it returns, and clear errors for what is not a chart.
// Chart events read back by field name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Reflect.h"
#include "source/ChartingState.h"
#include "source/Event.h"
#include "source/Paths.h"
#include "source/PlayableChart.h"
#include "source/Song.h"
#include "tests/source/AssetTree.h"
#include "tests/support/LargestAllocation.h"

using display::AssetType;

namespace {

// The trace lines written while it lives, without their source position.
struct SongTraces {
    std::vector<std::string> lines;
    rt::TraceSink previous = rt::setTraceSink([this](const std::string& line) {
        const size_t at = line.find(": ");
        lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
    });
    ~SongTraces() { rt::setTraceSink(previous); }
};

struct ChartTree : AssetTree {
    ChartTree() { Paths::currentLevel.reset(); }
    void chart(const std::string& path, const std::string& text) {
        write(path, text);
        list("default", path, AssetType::TEXT);
    }
};

const std::string kChart = R"({"song":{"song":"X","bpm":150,"validScore":false,"notes":[]}})";

} // namespace

TEST(Song, ChartNamesAndFoldersLeadToTheirFile) {
    struct Case {
        const char* name;
        const char* folder;
        const char* file;
        const char* trace;
    } cases[] = {
        {"DadDuel-HARD", "Dad Duel", "assets/data/dadduel/dadduel-hard.json", "loading dadduel/dadduel-hard"},
        {"Metro Nice", "Metro Nice", "assets/data/metro/metro nice.json", "loading metro/metro nice"},
        {"metro", "metro", "assets/data/metro/metro.json", "loading metro/metro"},
        {"Tutorial-Easy", "Tutorial", "assets/data/tutorial/tutorial-easy.json",
         "loading tutorial/tutorial-easy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ChartTree tree;
        tree.chart(c.file, R"({"song":{"song":")" + std::string(c.file) + "\"}}");
        SongTraces traces;
        rt::Dynamic song = Song::loadFromJson(c.name, c.folder);
        EXPECT_EQ(song.get("song").toString(), c.file);
        EXPECT_EQ(traces.lines, std::vector<std::string>{c.trace});
    }
}

TEST(Song, OnlyWhatFollowsTheLastClosingBraceIsCut) {
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"carriage return and blanks", kChart + "\r\n  \t", true},
        {"a stray byte after the blanks", kChart + "\r\n \x01", true},
        {"filler bytes", kChart + std::string("\0\0\xff", 3), true},
        {"blanks before the object", "\n\t  " + kChart, true},
        {"a brace inside the trailing junk", kChart + "\njunk }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartTree tree;
        tree.chart("assets/data/x/x.json", c.text);
        if (c.loads) {
            rt::Dynamic song = Song::loadFromJson("x", "x");
            EXPECT_EQ(song.get("bpm"), rt::Dynamic(Int(150)));
        } else {
            // The JSON reader's own error, under the file's name.
            try {
                Song::loadFromJson("x", "x");
                ADD_FAILURE() << "loaded";
            } catch (const rt::Error& e) {
                EXPECT_EQ(std::string(e.what()).rfind(
                              "Chart does not parse: assets/data/x/x.json: JSON parse error", 0),
                          0u)
                    << e.what();
            }
        }
    }
}

TEST(Song, WhatIsNotAChartGivesAClearError) {
    struct Case {
        const char* what;
        const char* text; // null: no such file
        const char* error;
    } cases[] = {
        {"missing file", nullptr, "Chart not found: assets/data/x/x.json"},
        {"empty file", "", "Chart is empty: assets/data/x/x.json"},
        {"blanks only", " \r\n", "Chart is empty: assets/data/x/x.json"},
        {"no closing brace", "{\"song\":{", "Chart has no closing brace: assets/data/x/x.json"},
        {"no song key", "{\"songs\":{}}", "Chart has no \"song\" object: assets/data/x/x.json"},
        {"song is not an object", "{\"song\":[{}]}", "Chart has no \"song\" object: assets/data/x/x.json"},
        {"song is a text", "{\"song\":\"{}\"}", "Chart has no \"song\" object: assets/data/x/x.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartTree tree;
        if (c.text) tree.chart("assets/data/x/x.json", c.text);
        try {
            Song::loadFromJson("x", "x");
            ADD_FAILURE() << "loaded";
        } catch (const rt::Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A folder that is not a plain name reads no chart, though one waits where it leads.
    ChartTree tree;
    tree.chart("assets/data/x/x.json", kChart);
    try {
        Song::loadFromJson("x", "../data/x");
        ADD_FAILURE() << "loaded";
    } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(), "Chart not found: no song folder for \"../data/x\"");
    }
    EXPECT_THROW(Song::loadFromJsonRAW("no brace at all"), rt::Error);
    EXPECT_THROW(Song::loadFromJsonRAW(""), rt::Error);
    EXPECT_THROW(Song::parseJSONshit("{\"song\":null}"), rt::Error);
}

// The refusal of a chart read from a file names that file: the alert's caption, which names the
// song, is not shown without a window manager.
TEST(Song, ARefusedChartIsNamedByItsFile) {
    struct Case {
        const char* what;
        std::string chart;
        const char* reason;
    } cases[] = {
        {"its tempo 0", R"({"song":{"song":"X","bpm":0,"notes":[]}})", "Chart refused: its tempo 0 "},
        {"a section's tempo change to 0",
         R"({"song":{"song":"X","bpm":150,"notes":[{"mustHitSection":true,"sectionNotes":[],"changeBPM":true,"bpm":0}]}})",
         "Chart refused: the tempo change of section 0: its tempo 0 "},
        {"a tempo event of 0",
         R"({"song":{"song":"X","bpm":150,"notes":[],"eventObjects":[{"name":"Init BPM","position":0,"value":150,"type":"BPM Change"},{"name":"drop","position":16.5,"value":0,"type":"BPM Change"}]}})",
         "Chart refused: the tempo change \"drop\" at beat 16.5: its tempo 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartTree tree;
        tree.chart("assets/data/x/x.json", c.chart);
        const rt::Dynamic song = Song::loadFromJson("x", "x");
        const std::optional<std::string> reason = PlayableChart::refusal(song);
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->rfind(c.reason, 0), 0u) << *reason;
        EXPECT_TRUE(reason->ends_with(" (in assets/data/x/x.json)")) << *reason;
        // The same record not read from a file has none to name.
        EXPECT_FALSE(PlayableChart::refusal(Song::parseJSONshit(c.chart))->ends_with(")"));
    }
}

TEST(Song, TheRecordIsValidAndKeepsEveryKeyInOrder) {
    const std::string text =
        R"({"song":{"zeta":1,"song":"X","validScore":false,"custom":{"b":[1,2.5],"a":"t"},"notes":[]}})";
    ChartTree tree;
    tree.chart("assets/data/x/x.json", text);
    rt::Dynamic song = Song::loadFromJson("x", "x");
    EXPECT_EQ(song.get("validScore"), rt::Dynamic(true));
    EXPECT_EQ(rt::Json::stringify(song),
              R"({"zeta":1,"song":"X","validScore":true,"custom":{"b":[1,2.5],"a":"t"},"notes":[]})");

    // A chart without the key gets it at the end; blanks around the object change nothing.
    rt::Dynamic bare = Song::loadFromJsonRAW(R"({"song":{"bpm":90}})");
    rt::Dynamic padded = Song::loadFromJsonRAW(" \n\t" + std::string(R"({"song":{"bpm":90}})") + "\r\n ");
    EXPECT_EQ(rt::Json::stringify(bare), R"({"bpm":90,"validScore":true})");
    EXPECT_EQ(rt::Json::stringify(padded), rt::Json::stringify(bare));
}

TEST(Event, ReadsBackItsFourValuesByName) {
    const Ref<rt::Object> event = make<Event>("x", 16, Int(120), "BPM Change");
    EXPECT_EQ(rt::Reflect::getProperty(event, "name"), rt::Dynamic("x"));
    EXPECT_EQ(rt::Reflect::getProperty(event, "position"), rt::Dynamic(Float(16)));
    EXPECT_EQ(rt::Reflect::getProperty(event, "value"), rt::Dynamic(Int(120)));
    EXPECT_EQ(rt::Reflect::getProperty(event, "type"), rt::Dynamic("BPM Change"));
    EXPECT_EQ(rt::Reflect::fields(event), (std::vector<std::string>{"name", "position", "value", "type"}));
    ASSERT_TRUE(rt::Reflect::setProperty(event, "position", "8.5"));
    EXPECT_EQ(std::static_pointer_cast<Event>(event)->position, 8.5);
}

// A chart file is bounded before it is read: the largest chart a play holds, as the chart
// editor writes it, loads; a file past the bound is refused by its size, without reading it.
TEST(Song, AChartOverTheBoundIsRefusedBeforeItIsRead) {
    // 30,000 notes, 16 to a section, with times of many digits.
    rt::Dynamic sections = rt::Dynamic::array();
    for (Int s = 0; s < 30000 / 16; ++s) {
        rt::Dynamic notes = rt::Dynamic::array();
        for (Int n = 0; n < 16; ++n)
            notes.push(rt::Dynamic::array(
                {rt::Dynamic((s * 16 + n) * 37.123456789012345), rt::Dynamic(n % 8), rt::Dynamic(Int(0))}));
        rt::Dynamic section = rt::Dynamic::record();
        section.set("sectionNotes", notes);
        section.set("lengthInSteps", Int(16));
        section.set("mustHitSection", false);
        section.set("bpm", 190.5);
        section.set("startTime", s * 1263.157894736842);
        sections.push(section);
    }
    rt::Dynamic song = rt::Dynamic::record();
    song.set("song", "Dense");
    song.set("bpm", 190.5);
    song.set("notes", sections);
    const std::string dense = ChartingState::chartText(song, true);
    ASSERT_LT(dense.size(), Song::maxFileBytes);

    ChartTree tree;
    tree.chart("assets/data/x/x.json", dense);
    EXPECT_EQ(Song::loadFromJson("x", "x").get("notes").size(), size_t(30000 / 16));

    std::filesystem::resize_file("assets/data/x/x.json", Song::maxFileBytes + 1); // sparse: no disk
    testsupport::LargestAllocation largest;
    try {
        Song::loadFromJson("x", "x");
        ADD_FAILURE() << "loaded";
    } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(), "Chart too large: assets/data/x/x.json is over 8 MB (8388609 bytes)");
    }
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), size_t(1) << 20);
    }
}

// A manifest entry whose path leads nowhere: the message names the missing file and the list
// that gave it, not the id (a file may well lie there).
TEST(Song, AManifestPathThatLeadsNowhereIsNamedWithItsManifest) {
    ChartTree tree;
    tree.write("assets/data/x/x.json", kChart);
    tree.write(
        "manifest/default.json",
        R"({"name": "default", "assets": [{"id": "assets/data/x/x.json", "path": "assets/data/x/typo.json",)"
        R"( "type": "TEXT"}]})");
    display::Assets::libraryPaths["default"] = "manifest/default.json";
    try {
        Song::loadFromJson("x", "x");
        ADD_FAILURE() << "loaded";
    } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Chart not found: assets/data/x/typo.json (listed in manifest/default.json for "
                     "assets/data/x/x.json)");
    }
}
