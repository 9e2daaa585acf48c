// The play screen on a chart that changes its tempo, said each way a chart can say it: the
// steps and beats, every beat delivered once and in time, and the camera's turns and mustHit
// of the sections after the change, as a song script sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source/Conductor.h"
#include "source/ModchartState.h"
#include "tests/source/PlayInputFixture.h"

namespace {

// Records what the script saw: "<what>@<songPos>;" per call; in sides, "<beat>@<mustHit>;" as
// each beatHit finds it.
const char* const kRecorder = R"(
beats, steps, sides, turns, musts = "", "", "", "", ""
function mark(what) return what .. "@" .. (songPos or -1) .. ";" end
function beatHit(beat)
  beats = beats .. mark(beat)
  sides = sides .. beat .. "@" .. mustHit .. ";"
end
function stepHit(step) steps = steps .. mark(step) end
function playerOneTurn() turns = turns .. mark(1) end
function playerTwoTurn() turns = turns .. mark(2) end
function update(elapsed)
  if mustHit ~= nil and mustHit ~= lastMust then
    musts = musts .. mark(mustHit)
    lastMust = mustHit
  end
end
)";

struct Seen {
    Float what, at;
};

std::vector<Seen> parse(const std::string& text) {
    std::vector<Seen> seen;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        const size_t at = item.find('@');
        if (at == std::string::npos) continue;
        seen.push_back({std::stod(item.substr(0, at)), std::stod(item.substr(at + 1))});
    }
    return seen;
}

class PlayTempoMap : public PlayInputFixture {
protected:
    std::filesystem::path folder = "assets/data/tempo-map";

    void TearDown() override {
        PlayInputFixture::TearDown();
        std::filesystem::remove_all(folder);
    }

    // The Tutorial's music (100 BPM) under a title of its own, so that the recorder runs in
    // this test alone. Sections of 16 steps; the opponent's, except 2, 4 and 6.
    rt::Dynamic recordedChart() {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "modchart.lua", std::ios::binary) << kRecorder;
        const Ref<display::AssetLibrary> songs = display::Assets::getLibrary("songs");
        for (const char* track : {"Inst", "Voices"})
            songs->add(std::string("assets/songs/tempo-map/") + track + ".ogg",
                       std::string("assets/songs/tutorial/") + track + ".ogg", display::AssetType::SOUND);
        rt::Dynamic c = chart(8);
        c.set("song", "Tempo Map");
        for (size_t i = 0; i < 8; ++i)
            c.get("notes").at(i).set("mustHitSection", i == 2 || i == 4 || i == 6);
        return c;
    }
    static void sectionChange(rt::Dynamic& c, size_t section, Float bpm) {
        c.get("notes").at(section).set("changeBPM", true);
        c.get("notes").at(section).set("bpm", bpm);
    }
    static void tempoEvents(rt::Dynamic& c, const std::vector<std::pair<Float, Float>>& changes) {
        rt::Dynamic events = rt::Dynamic::array();
        for (auto [position, bpm] : changes) {
            rt::Dynamic event = rt::Dynamic::record();
            event.set("name", "tempo");
            event.set("position", position);
            event.set("value", bpm);
            event.set("type", "BPM Change");
            events.push(event);
        }
        c.set("eventObjects", events);
    }
    static std::string var(const char* name) { return PlayState::luaModchart->getVar(name, "").toString(); }
};

// Where beat b starts: 100 BPM to beat 8 (4.8 s), then 200.
Float beatStart(Int beat) {
    return beat <= 8 ? beat * 600.0 : 4800 + (beat - 8) * 300.0;
}

} // namespace

// A change from 100 to 200 BPM at section 2 (beat 8, 4.8 s), given on the section, as events
// (in beat order or not, two at one beat), as both agreeing, and as both disagreeing (the
// section says 150 from section 1; the events rule): each way plays the same, and a section's
// first beatHit finds that section's mustHit.
TEST_F(PlayTempoMap, EveryWayOfSayingATempoChangeCountsStepsBeatsAndSectionsAlike) {
    struct Case {
        const char* what;
        bool section;
        std::vector<std::pair<Float, Float>> events;
        bool disagreeing = false;
    };
    const std::vector<Case> cases = {
        {"the section's change alone", true, {}},
        {"the section's change beside the starting tempo's event", true, {{0, 100}}},
        {"the events alone", false, {{0, 100}, {8, 200}}},
        {"the events listed out of their beats' order", false, {{0, 100}, {16, 200}, {8, 200}}},
        {"of two events at one beat the later", false, {{0, 100}, {8, 150}, {8, 200}}},
        {"both, agreeing", true, {{0, 100}, {8, 200}}},
        {"both, disagreeing: the events rule", false, {{0, 100}, {8, 200}}, true},
    };
    // A frame is 8.3 ms; what a frame's update sees comes at most a frame or two after.
    constexpr Float kLate = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::Dynamic chart = recordedChart();
        if (c.section) sectionChange(chart, 2, 200);
        if (c.disagreeing) sectionChange(chart, 1, 150);
        if (!c.events.empty()) tempoEvents(chart, c.events);
        Ref<PlayState> state = startPlay(chart);
        ASSERT_TRUE(state && state->songStarted && PlayState::luaModchart);

        struct Reading {
            Float at;
            Int step, beat;
        };
        for (const Reading& r : {Reading{4740, 31, 7}, Reading{6040, 48, 12}, Reading{7240, 64, 16}}) {
            until(r.at);
            frame(); // counted from where the clock is as the frame begins
            EXPECT_EQ(state->curStep, r.step) << "at " << r.at << " ms";
            EXPECT_EQ(state->curBeat, r.beat) << "at " << r.at << " ms";
        }
        EXPECT_EQ(Conductor::bpm, 200);

        // Steps 1 to 64 (the last reading), each once and in order: never back.
        const std::vector<Seen> steps = parse(var("steps"));
        size_t inOrder = 0;
        while (inOrder < steps.size() && steps[inOrder].what == Float(inOrder + 1))
            ++inOrder;
        EXPECT_GE(steps.size(), 64u);
        EXPECT_EQ(inOrder, steps.size()) << "step " << (inOrder < steps.size() ? steps[inOrder].what : 0)
                                         << " came after step " << inOrder;

        const std::vector<Seen> beats = parse(var("beats"));
        EXPECT_EQ(beats.size(), 16u) << "beats 1 to 16, each once";
        for (size_t i = 0; i < beats.size() && i < 16; ++i) {
            const Int beat = Int(i) + 1;
            EXPECT_EQ(beats[i].what, beat) << "in order";
            EXPECT_GE(beats[i].at, beatStart(beat)) << "beat " << beat;
            EXPECT_LT(beats[i].at, beatStart(beat) + kLate) << "beat " << beat;
        }

        for (const Seen& side : parse(var("sides"))) {
            const Int section = Int(side.what) / 4;
            EXPECT_EQ(side.at, section == 2 || section == 4 || section == 6 ? 1 : 0) << "beat " << side.what;
        }

        // Sections 2 (the player's), 3 (the opponent's) and 4 (the player's) begin at 4.8 s,
        // 6 s and 7.2 s.
        const std::vector<Seen> expected = {{1, 4800}, {2, 6000}, {1, 7200}};
        std::vector<Seen> turns, musts;
        for (const Seen& s : parse(var("turns")))
            if (s.at >= 1000) turns.push_back(s);
        for (const Seen& s : parse(var("musts")))
            if (s.at >= 1000) musts.push_back({s.what == 1 ? 1.0 : 2.0, s.at});
        for (const auto& [name, seen] : {std::pair{"camera turns", turns}, std::pair{"mustHit", musts}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(seen.size(), expected.size());
            for (size_t i = 0; i < seen.size() && i < expected.size(); ++i) {
                EXPECT_EQ(seen[i].what, expected[i].what) << i;
                EXPECT_GE(seen[i].at, expected[i].at) << i;
                EXPECT_LT(seen[i].at, expected[i].at + kLate) << i;
            }
        }
    }
}
