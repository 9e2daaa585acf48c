// The beat-synchronised screens: the step loop (in screens and sub-screens), the fractional
// beat over the tempo segments, the frame-rate counter's rainbow, the frame-rate cap and the
// browser address rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/addons/transition/TransitionData.h"
#include "nexus/math/NxRect.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Browser.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/MusicBeatState.h"
#include "source/MusicBeatSubstate.h"
#include "source/TimingStruct.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

namespace {

// One recorded call, e.g. "s3". Built by appending: GCC 12 at -O3 flags "literal" +
// std::string with -Wrestrict.
std::string tag(char kind, int n) {
    std::string text(1, kind);
    text += std::to_string(n);
    return text;
}

// What the loop delivered: "s<step>" for stepHit and "b<beat>" for beatHit, in order.
struct Hits {
    std::vector<std::string> calls;
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

class RecordingState : public MusicBeatState {
public:
    Hits hits;
    void stepHit() override {
        hits.calls.push_back(tag('s', curStep));
        MusicBeatState::stepHit();
    }
    void beatHit() override { hits.calls.push_back(tag('b', curBeat)); }
};

class RecordingSubstate : public MusicBeatSubstate {
public:
    Hits hits;
    void beatHit() override { hits.calls.push_back(tag('b', curBeat)); }
};

// The song clock and the tempo segments are statics: each test starts from a clean clock.
class MusicBeatTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        Conductor::bpmChangeMap.clear();
        Conductor::changeBPM(100);
        Conductor::songPosition = 0;
        TimingStruct::clearTimings();
    }
    static Ref<TimingStruct> segment(Float startBeat, Float bpm, Float startTime, Float length) {
        auto seg = make<TimingStruct>(startBeat, bpm, -1, startTime);
        seg->length = length;
        TimingStruct::AllTimings.push_back(seg);
        return seg;
    }
};

template <class Screen> void runStepLoop(const Ref<Screen>& screen) {
    auto at = [&](Float ms) {
        Conductor::songPosition = ms;
        screen->update(1.0 / 120);
    };
    // 100 BPM: a step is 150 ms.
    at(-1000);
    EXPECT_EQ(screen->curStep, 0);
    EXPECT_EQ(screen->curBeat, 0);
    EXPECT_TRUE(screen->hits.take().empty());

    at(9 * 150);
    std::vector<std::string> expected;
    for (int s = 1; s <= 9; ++s) {
        if (std::is_same_v<Screen, RecordingState>) expected.push_back(tag('s', s));
        if (s % 4 == 0) expected.push_back(tag('b', s / 4));
    }
    EXPECT_EQ(screen->hits.take(), expected);
    EXPECT_EQ(screen->curStep, 9);
    EXPECT_EQ(screen->curBeat, 2);
    EXPECT_EQ(screen->lastBeat, 2);

    at(9 * 150 + 149); // same step: nothing
    EXPECT_TRUE(screen->hits.take().empty());

    at(4 * 150); // back: one step, and its beat
    EXPECT_EQ(screen->curStep, 4);
    EXPECT_EQ(screen->lastBeat, 2);
    EXPECT_EQ(screen->curBeat, 1);
    expected = {"b1"};
    if (std::is_same_v<Screen, RecordingState>) expected.insert(expected.begin(), "s4");
    EXPECT_EQ(screen->hits.take(), expected);
    EXPECT_EQ(screen->lastStep, 0);

    // A tempo map changing to 150 at beat 8 (4.8 s): steps count on from step 32 in the map's
    // step length, not the clock's current one (still 100 BPM's), so beats neither bunch nor
    // lag where the screen sets its tempo a frame later.
    TimingStruct::addTiming(0, 100, -1, 0);
    TimingStruct::addTiming(8, 150, -1, 0);
    TimingStruct::AllTimings[0]->endBeat = 8;
    TimingStruct::AllTimings[0]->length = 4.8;
    TimingStruct::AllTimings[1]->startTime = 4.8;
    for (auto [position, step] : {std::pair{4799.0, 31}, std::pair{4800.0, 32}, std::pair{5000.0, 34}}) {
        Conductor::songPosition = position;
        EXPECT_EQ(screen->updateCurStep(), step) << position;
    }
    Conductor::changeBPM(150);
    Conductor::songPosition = 5000;
    EXPECT_EQ(screen->updateCurStep(), 34) << "the same once the tempo is set";
    Conductor::songPosition = -300;
    EXPECT_EQ(screen->updateCurStep(), -3) << "before the song, in the clock's own step length";
    // A change between two steps (beat 8.3) starts its steps part way: step 33 ends 0.8 of the
    // new step length after it.
    TimingStruct::AllTimings[1]->startBeat = 8.3;
    for (auto [position, step] : {std::pair{4800.0 + 0.79 * 100, 33}, std::pair{4800.0 + 0.81 * 100, 34}}) {
        Conductor::songPosition = position;
        EXPECT_EQ(screen->updateCurStep(), step) << position;
    }
    TimingStruct::clearTimings();
}

} // namespace

TEST_F(MusicBeatTest, ScreensAndSubScreensDeliverEveryStepPassedAndStepBackOnce) {
    {
        SCOPED_TRACE("screen");
        auto state = make<RecordingState>();
        runStepLoop(state);
        Conductor::songPosition = -1000;
        state->curDecimalBeat = 5;
        state->update(0);
        EXPECT_EQ(state->curDecimalBeat, 0);
    }
    reset();
    {
        SCOPED_TRACE("sub-screen");
        runStepLoop(make<RecordingSubstate>());
    }
}

// A position that names no step (not a number, infinite, past the Int range of steps)
// changes nothing; a jump of thousands of steps moves the counters at once and the hooks see
// only where it landed. Each case starts at step 8 (beat 2).
TEST_F(MusicBeatTest, PositionsWithNoStepChangeNothingAndHugeJumpsDeliverOnlyTheLastStep) {
    struct Case {
        const char* name;
        Float position;
        std::vector<std::string> hits;
        Int step, beat;
        size_t traces;
    };
    const Case cases[] = {
        {"NaN", NAN, {}, 8, 2, 0},
        {"+inf", INFINITY, {}, 8, 2, 0},
        {"-inf", -INFINITY, {}, 8, 2, 0},
        {"4e11 ms", 4e11, {}, 8, 2, 0},
        {"a 1,000-beat jump", 4008 * 150.0, {"s4008", "b1002"}, 4008, 1002, 1},
        {"2,048 steps: each delivered", 2056 * 150.0, {}, 2056, 514, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchStore store;
        auto state = make<RecordingState>();
        Conductor::songPosition = 8 * 150;
        state->update(1.0 / 120);
        state->hits.take();
        store.take();
        Conductor::songPosition = c.position;
        state->update(1.0 / 120);
        const std::vector<std::string> hits = state->hits.take();
        if (c.step == 2056) {
            EXPECT_EQ(hits.size(), 2048u + 512u) << "every step and beat";
        } else {
            EXPECT_EQ(hits, c.hits);
        }
        EXPECT_EQ(state->curStep, c.step);
        EXPECT_EQ(state->curBeat, c.beat);
        EXPECT_EQ(store.take().size(), c.traces);
        // The next step after it is delivered as usual.
        Conductor::songPosition = (c.step + 1) * 150.0;
        state->update(1.0 / 120);
        EXPECT_EQ(state->hits.take(), std::vector<std::string>{"s" + std::to_string(c.step + 1)});
    }
}

TEST_F(MusicBeatTest, FractionalBeatFollowsTheSegmentUnderThePosition) {
    auto state = make<RecordingState>();
    auto beatAt = [&](Float ms) {
        Conductor::songPosition = ms;
        state->update(0);
        return state->curDecimalBeat;
    };
    // Fewer than two segments: the clock's own tempo, the segment ignored.
    segment(0, 60, 0, 1e9);
    Conductor::changeBPM(120);
    Conductor::crochet = 0;
    EXPECT_DOUBLE_EQ(beatAt(1000), 2);
    EXPECT_DOUBLE_EQ(Conductor::crochet, 500);

    // Two segments with a gap between 4 s and 6 s.
    TimingStruct::clearTimings();
    segment(0, 60, 0, 4);
    segment(4, 120, 6, 1e9);
    EXPECT_DOUBLE_EQ(beatAt(3000), 3);
    EXPECT_DOUBLE_EQ(Conductor::crochet, 1000);
    EXPECT_DOUBLE_EQ(beatAt(7000), 6);
    EXPECT_DOUBLE_EQ(Conductor::crochet, 500);
    const Float stepCrochet = Conductor::stepCrochet;
    EXPECT_DOUBLE_EQ(beatAt(5000), 6) << "in the gap the last beat stays";
    EXPECT_DOUBLE_EQ(Conductor::crochet, 500);
    EXPECT_EQ(Conductor::stepCrochet, stepCrochet);

    // Before the first segment's start (a negative chart offset moves it later).
    TimingStruct::clearTimings();
    segment(0, 60, 1, 4);
    segment(4, 120, 5, 1e9);
    EXPECT_DOUBLE_EQ(beatAt(500), 6);
    EXPECT_DOUBLE_EQ(beatAt(2000), 1);
}

TEST_F(MusicBeatTest, CreateEmptiesTheSegmentsAndTracesTheInTransitionsRegion) {
    std::vector<std::string> traces;
    const rt::TraceSink previous = rt::setTraceSink(
        [&](const std::string& line) { traces.push_back(line.substr(line.find(": ") + 2)); });
    const auto defaultIn = std::exchange(NxTransitionableState::defaultTransIn, nullptr);

    segment(0, 60, 0, 4);
    auto plain = make<RecordingState>();
    plain->create();
    EXPECT_TRUE(TimingStruct::AllTimings.empty());
    EXPECT_TRUE(traces.empty());
    plain->update(0); // no root object: the frame-rate calls do nothing
    EXPECT_EQ(plain->skippedFrames, 1);

    auto region = make<NxRect>(-200, -200, 1792, 1008);
    auto in = make<TransitionData>(std::string("fade"), 0xFF000000u, 1.0, nullptr, nullptr, region);
    auto covered = make<RecordingState>(in, nullptr);
    covered->create();
    EXPECT_EQ(traces, std::vector<std::string>{"reg " + region->toString()});

    NxTransitionableState::defaultTransIn = defaultIn;
    rt::setTraceSink(previous);
}

TEST_F(MusicBeatTest, RainbowAndFrameRateCapGoThroughTheRootObject) {
    ShellFixture shell;
    ScratchStore scratch; // puts the players back afterwards
    Main::main();
    Main& main = Main::instance();
    const rt::Dynamic store = NxG::save->data;
    store.set("fpsRain", true);
    store.set("fpsCap", Int(300));
    MusicBeatState::currentColor = 0;

    auto first = make<RecordingState>();
    first->create();
    EXPECT_EQ(main.getFPSCap(), 300) << "create applies any cap";
    main.setFPSCap(60);
    const Int white = main.fpsCounter->get_textColor();
    std::vector<Int> colours;
    for (int frame = 1; frame <= 21; ++frame) {
        first->update(0);
        if (frame % 7 == 0) {
            colours.push_back(main.fpsCounter->get_textColor());
        } else if (frame < 7) {
            EXPECT_EQ(main.fpsCounter->get_textColor(), white);
        }
    }
    EXPECT_EQ(main.getFPSCap(), 60) << "update leaves a cap above 290 alone";

    // A new screen carries on with the next colour; red is followed by violet.
    store.set("fpsCap", Int(144));
    auto second = make<RecordingState>();
    for (int frame = 1; frame <= 35; ++frame) {
        second->update(0);
        if (frame % 7 == 0) colours.push_back(main.fpsCounter->get_textColor());
    }
    EXPECT_EQ(main.getFPSCap(), 144);
    std::vector<Int> expected;
    for (size_t i = 0; i < 8; ++i)
        expected.push_back(first->array[i % 7].value & 0xFFFFFF);
    for (Int& c : colours)
        c &= 0xFFFFFF;
    EXPECT_EQ(colours, expected);

    store.set("fpsRain", false);
    const Int last = main.fpsCounter->get_textColor();
    for (int frame = 0; frame < 14; ++frame)
        second->update(0);
    EXPECT_EQ(main.fpsCounter->get_textColor(), last);
}

TEST_F(MusicBeatTest, PagesOpenWithAWebSchemeInFront) {
    std::vector<std::string> opened;
    app::setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto state = make<RecordingState>();
    for (const char* url : {"https://example.org/a", "http://example.org", "example.org",
                            "file:///etc/passwd", "javascript:alert(1)", "HTTPS://example.org"})
        state->fancyOpenURL(url);
    app::setURLOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a", "http://example.org",
                                                "http://example.org", "http://file:///etc/passwd",
                                                "http://javascript:alert(1)", "http://HTTPS://example.org"}));
}
