// The frame loop on the injected clock: steps per frame event, switches at the start of the
// next step, pauses (inactive or invisible state, VCR, focus).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "input/InputHarness.h"
#include "nexus/NxState.h"
#include "nexus/input/NxInputState.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/system/frontEnds/VCRFrontEnd.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"

namespace {

// What the loop did, in order; shared by the states and listeners of one test.
std::vector<std::string> trace;

class CountingState : public NxState {
    RT_CLASS(CountingState)
    static inline int steps = 0;
    static inline Float lastElapsed = -1;
    void update(Float elapsed) override {
        ++steps;
        lastElapsed = elapsed;
        NxState::update(elapsed);
    }
};
RT_REFLECT(CountingState, "test.CountingState", NxState) {
    r.factory();
}

// Logs its life; the next state it asks for at its first update, when one is set.
class GameTracedState : public NxState {
    RT_CLASS(GameTracedState)
    std::string name = "A";
    Ref<NxState> next;
    void create() override { trace.push_back(name + " create"); }
    void update(Float) override {
        trace.push_back(name + " update");
        if (auto n = std::move(next)) NxG::switchState(n);
    }
    void draw() override { trace.push_back(name + " draw"); }
    void destroy() override {
        trace.push_back(name + " destroy");
        NxState::destroy();
    }
    // With where the scale mode has put the game by then.
    void onResize(Int w, Int h) override {
        trace.push_back(name + " onResize " + std::to_string(w) + "x" + std::to_string(h) + " at " +
                        std::to_string(static_cast<int>(NxG::game->x)) + "," +
                        std::to_string(static_cast<int>(NxG::game->y)));
    }
};
RT_REFLECT(GameTracedState, "test.GameTracedState", NxState) {
    r.factory();
}

// A camera that logs what the loop asks of it.
class TracedCamera : public NxCamera {
public:
    void update(Float) override { trace.push_back("camera update"); }
    void destroy() override {
        trace.push_back("camera destroy");
        NxCamera::destroy();
    }
    void clearDrawStack() override { trace.push_back("camera clear"); }
    void fill(NxColor color, Bool blendAlpha, Float fxAlpha, display::Graphics*) override {
        char text[64];
        std::snprintf(text, sizeof text, "camera fill %06x %d %.3f", static_cast<unsigned>(color.value),
                      blendAlpha, fxAlpha);
        trace.push_back(text);
    }
    void render() override { trace.push_back("camera render"); }
    void drawFX() override { trace.push_back("camera drawFX"); }
};

void traceSignals() {
    auto on = [](const Ref<NxSignal0>& signal, std::string name) {
        signal->add([name] { trace.push_back(name); });
    };
    const auto& s = NxG::signals;
    on(s->preStateSwitch, "preStateSwitch");
    on(s->postStateSwitch, "postStateSwitch");
    on(s->preGameReset, "preGameReset");
    on(s->postGameReset, "postGameReset");
    on(s->preGameStart, "preGameStart");
    on(s->postGameStart, "postGameStart");
    on(s->preUpdate, "preUpdate");
    on(s->postUpdate, "postUpdate");
    on(s->preDraw, "preDraw");
    on(s->postDraw, "postDraw");
    on(s->focusGained, "focusGained");
    on(s->focusLost, "focusLost");
    s->gameResized->add(
        [](Int w, Int h) { trace.push_back("gameResized " + std::to_string(w) + "x" + std::to_string(h)); });
    s->preStateCreate->add([](Ref<NxState> state) {
        auto traced = rt::cast<GameTracedState>(state);
        trace.push_back("preStateCreate " + (traced ? traced->name : std::string("?")));
    });
}

// Listeners added by one test end with it.
struct SignalScope {
    SignalScope() {
        trace.clear();
        traceSignals();
    }
    ~SignalScope() {
        const auto& s = NxG::signals;
        for (const auto& signal : {s->preStateSwitch, s->postStateSwitch, s->preGameReset, s->postGameReset,
                                   s->preGameStart, s->postGameStart, s->preUpdate, s->postUpdate, s->preDraw,
                                   s->postDraw, s->focusGained, s->focusLost})
            removeTestListeners(signal);
        removeTestListeners(s->preStateCreate);
        removeTestListeners(s->gameResized);
        trace.clear();
    }
    // The engine's own listeners (timer manager) are bound to objects; ours are plain functions.
    template <class S> static void removeTestListeners(const Ref<S>& signal) {
        std::vector<typename S::Listener> ours;
        for (const auto& handler : *signal->handlers)
            if (!handler->listener.key.object) ours.push_back(handler->listener);
        for (const auto& listener : ours)
            signal->remove(listener);
    }
};

std::vector<std::string> since(size_t mark) {
    return std::vector<std::string>(trace.begin() + static_cast<std::ptrdiff_t>(mark), trace.end());
}

} // namespace

// ---- rates and steps

TEST(NxGameLoop, StepsPerFrameFollowTheRatesAndTheAccumulator) {
    const Float third = 1.0 / 3;
    struct Case {
        const char* name;
        Int update, draw;
        Bool fixed;
        Float timeScale;
        Int stageRate;              // 0: the draw rate
        std::vector<int> frameGaps; // ms since the previous frame event; the first after start-up
        std::vector<int> steps;     // per frame event
        Float elapsed;              // NxG::elapsed of the last step
        Int storedUpdate, storedDraw;
        Float stepMS, maxAccumulation, accumulator; // after the last frame event
    };
    const Case cases[] = {
        {"120/120: a 25 ms frame runs one step and keeps 7.333 ms",
         120,
         120,
         true,
         1,
         0,
         {0, 25},
         {1, 1},
         1.0 / 120,
         120,
         120,
         25 / 3.0,
         15 + 2 * third,
         7 + third},
        {"120 updates, 60 draws: up to three steps",
         120,
         60,
         true,
         1,
         0,
         {0, 40},
         {1, 3},
         1.0 / 120,
         120,
         60,
         25 / 3.0,
         32 + third,
         7 + third},
        {"draw rate 240 raises the cap to one step",
         120,
         240,
         true,
         1,
         0,
         {0, 40},
         {1, 1},
         1.0 / 120,
         120,
         240,
         25 / 3.0,
         25 / 3.0,
         0},
        {"negative rates: update stored signed, draw as magnitude",
         -60,
         -60,
         true,
         1,
         0,
         {0, 16, 1},
         {1, 0, 1},
         1.0 / 60,
         -60,
         60,
         50 / 3.0,
         32 + third,
         third},
        {"fixed step: elapsed is the step times timeScale whatever the frame",
         120,
         120,
         true,
         2,
         0,
         {0, 13},
         {1, 1},
         2.0 / 120,
         120,
         120,
         25 / 3.0,
         15 + 2 * third,
         4 + 2 * third},
        {"variable step: a 250 ms frame is cut to maxElapsed",
         120,
         120,
         false,
         2,
         0,
         {0, 250},
         {1, 1},
         0.2,
         120,
         120,
         25 / 3.0,
         15 + 2 * third,
         25 / 3.0},
        {"variable step: two frames in one millisecond still step",
         120,
         120,
         false,
         1,
         0,
         {0, 5, 0},
         {1, 1, 1},
         0,
         120,
         120,
         25 / 3.0,
         15 + 2 * third,
         25 / 3.0},
        // A frame-rate cap lowers only the stage's rate: frames come every 16.7 ms, and the
        // cap on the accumulator must let two steps into each or the game runs at half speed.
        {"stage rate 60 at 120/120 keeps game time at real time",
         120,
         120,
         true,
         1,
         60,
         {0, 17, 16, 17, 17},
         {1, 2, 1, 2, 3},
         1.0 / 120,
         120,
         120,
         25 / 3.0,
         15 + 2 * third,
         third},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        h.start(&CountingState::staticClass(), c.update, c.draw);
        NxG::fixedTimestep = c.fixed;
        NxG::timeScale = c.timeScale;
        if (c.stageRate) h.stage->set_frameRate(c.stageRate);
        double now = 0;
        for (size_t i = 0; i < c.frameGaps.size(); ++i) {
            const int before = CountingState::steps;
            now += c.frameGaps[i];
            h.frameAt(now);
            EXPECT_EQ(CountingState::steps - before, c.steps[i]) << "frame " << i;
        }
        EXPECT_NEAR(CountingState::lastElapsed, c.elapsed, 1e-12);
        EXPECT_EQ(NxG::updateFramerate, c.storedUpdate);
        EXPECT_EQ(NxG::drawFramerate, c.storedDraw);
        EXPECT_NEAR(h.game->_stepMS, c.stepMS, 1e-9);
        EXPECT_NEAR(h.game->_stepSeconds, c.stepMS / 1000, 1e-12);
        EXPECT_NEAR(h.game->_maxAccumulation, c.maxAccumulation, 1e-9);
        EXPECT_NEAR(h.game->_accumulator, c.accumulator, 1e-9);
        EXPECT_EQ(h.game->ticks, static_cast<Int>(now));
    }
}

TEST(NxGameLoop, AFrameRateCapKeepsGameTimeAtRealTimeOverASecond) {
    GameHarness h;
    h.start(&CountingState::staticClass(), 120, 120);
    h.stage->set_frameRate(60); // the options screen's cap: the stage alone
    const int before = CountingState::steps;
    h.headless.runFrames(60);
    const Float gameSeconds = (CountingState::steps - before) / 120.0;
    EXPECT_NEAR(gameSeconds, h.game->ticks / 1000.0, 1.0 / 120);
}

// ---- switches

TEST(NxGameLoop, ASwitchAskedInAStepHappensAtTheNextInTheFixedOrder) {
    SignalScope scope;
    auto input = make<LoggingInput>(&trace);
    NxG::inputs->add(input);
    GameHarness h;
    h.start(&GameTracedState::staticClass());
    EXPECT_EQ(trace, (std::vector<std::string>{"preGameReset", "input reset", "postGameReset", "input reset",
                                               "preStateSwitch", "preGameStart", "preStateCreate A",
                                               "A create", "postGameStart", "postStateSwitch",
                                               "A onResize 1280x720 at 0,0", "gameResized 1280x720"}))
        << "the first state is created in start-up, with the game-start signals, then measured";

    auto a = rt::cast<GameTracedState>(h.game->_state);
    auto b = make<GameTracedState>();
    b->name = "B";
    a->next = b;
    NxG::cameras->reset(make<TracedCamera>());
    NxG::camera->bgColor = NxColor(0x80336699u);
    size_t mark = trace.size();
    h.frameAt(0);
    EXPECT_EQ(since(mark),
              (std::vector<std::string>{"preUpdate", "input update", "A update", "camera update",
                                        "postUpdate", "preDraw", "camera clear", "camera fill 336699 0 0.502",
                                        "A draw", "camera render", "camera drawFX", "postDraw"}))
        << "the request waits; the old state is still drawn";

    mark = trace.size();
    h.frameAt(9);
    EXPECT_EQ(since(mark), (std::vector<std::string>{
                               "camera destroy", "input reset", "preStateSwitch", "A destroy",
                               "preStateCreate B", "B create", "postStateSwitch", "preUpdate", "input update",
                               "B update", "postUpdate", "preDraw", "B draw", "postDraw"}))
        << "no game-start signals after the first state";
    EXPECT_EQ(h.game->_state, b);
    EXPECT_EQ(NxG::camera->ID, 0) << "the switch leaves one new camera";

    // Asking for the state that is current is no switch.
    NxG::switchState(b);
    mark = trace.size();
    h.frameAt(18);
    EXPECT_EQ(std::count(trace.begin() + static_cast<std::ptrdiff_t>(mark), trace.end(), "preStateSwitch"),
              0);
}

TEST(NxGameLoop, AStateThatRefusesTheSwitchHoldsItAndResetStateMakesAFreshInstance) {
    class Holding : public GameTracedState {
    public:
        Bool agree = false;
        Bool switchTo(Ref<NxState>) override { return agree; }
    };
    SignalScope scope;
    GameHarness h;
    h.start(&GameTracedState::staticClass());
    auto holding = make<Holding>();
    NxG::switchState(holding);
    h.frameAt(0);
    ASSERT_EQ(h.game->_state, holding);
    auto next = make<GameTracedState>();
    NxG::switchState(next);
    EXPECT_EQ(h.game->_requestedState, holding) << "refused: nothing recorded";
    holding->agree = true;
    NxG::switchState(next);
    EXPECT_EQ(h.game->_requestedState, next);
    h.frameAt(9);
    ASSERT_EQ(h.game->_state, next);

    NxG::resetState();
    ASSERT_NE(h.game->_requestedState, next);
    EXPECT_EQ(&h.game->_requestedState->classInfo(), &GameTracedState::staticClass());
}

TEST(NxGameLoop, NothingStepsWhileInactiveAndNothingDrawsWhileInvisible) {
    SignalScope scope;
    GameHarness h;
    h.start(&GameTracedState::staticClass());
    Ref<NxState> a = h.game->_state;
    auto b = make<GameTracedState>();
    b->name = "B";
    NxG::switchState(b);
    a->set_active(false);
    size_t mark = trace.size();
    h.frameAt(0);
    h.frameAt(20);
    EXPECT_EQ(since(mark),
              (std::vector<std::string>{"preDraw", "A draw", "postDraw", "preDraw", "A draw", "postDraw"}))
        << "no step, not even the pending switch";
    a->set_visible(false);
    mark = trace.size();
    h.frameAt(40);
    EXPECT_TRUE(since(mark).empty()) << "no preDraw while invisible";
    a->set_active(true);
    h.frameAt(60);
    EXPECT_EQ(h.game->_state, b);
}

TEST(NxGameLoop, VcrPauseHoldsStepAndDrawUnlessASwitchIsPendingOrAStepIsAsked) {
    GameHarness h;
    h.start(&CountingState::staticClass());
    NxG::vcr->paused = true;
    const int before = CountingState::steps;
    h.frameAt(0);
    h.frameAt(10);
    EXPECT_EQ(CountingState::steps, before);
    NxG::vcr->stepRequested = true;
    h.frameAt(20);
    EXPECT_EQ(CountingState::steps, before + 1);
    EXPECT_FALSE(NxG::vcr->stepRequested);
    h.frameAt(30);
    EXPECT_EQ(CountingState::steps, before + 1);

    auto next = make<CountingState>();
    NxG::switchState(next);
    h.frameAt(40);
    EXPECT_EQ(h.game->_state, next) << "a pending switch runs as if not paused";
    EXPECT_EQ(CountingState::steps, before + 2);
}

TEST(NxGameLoop, AGameResetRunsAtTheStartOfTheNextStepAndStartsTheGameAgain) {
    SignalScope scope;
    GameHarness h;
    h.start(&GameTracedState::staticClass());
    h.frameAt(0);
    Ref<NxState> first = h.game->_state;
    NxG::timeScale = 2;
    h.game->_resetGame = true;
    const size_t mark = trace.size();
    h.frameAt(9);
    EXPECT_EQ(since(mark), (std::vector<std::string>{
                               "preGameReset", "postGameReset", "preStateSwitch", "A destroy", "preGameStart",
                               "preStateCreate A", "A create", "postGameStart", "postStateSwitch",
                               "preUpdate", "A update", "postUpdate", "preDraw", "A draw", "postDraw"}));
    EXPECT_NE(h.game->_state, first) << "a new instance of the initial state";
    EXPECT_FALSE(h.game->_resetGame);
    EXPECT_EQ(NxG::timeScale, 1);
}

TEST(NxGameLoop, AResizeMeasuresTheWindowThenTellsTheStateThenSignals) {
    SignalScope scope;
    GameHarness h;
    h.start(&GameTracedState::staticClass());
    const size_t mark = trace.size();
    h.stage->onResize(1000, 1000);
    EXPECT_EQ(since(mark),
              (std::vector<std::string>{"A onResize 1000x1000 at 0,219", "gameResized 1000x1000"}));
    EXPECT_DOUBLE_EQ(NxG::scaleMode->scale->x, 0.78125);
}

// ---- focus

// The input managers hear of every focus change; the loop, the frame rate and the sounds pause
// only with autoPause.
TEST(NxGameLoop, FocusLossPausesOnlyWithAutoPauseAndAlwaysTellsTheInput) {
    for (Bool autoPause : {true, false}) {
        SCOPED_TRACE(autoPause ? "autoPause" : "no autoPause");
        SignalScope scope;
        auto input = make<LoggingInput>(&trace);
        NxG::inputs->add(input);
        GameHarness h;
        h.start(&CountingState::staticClass());
        NxG::autoPause = autoPause;
        h.frameAt(0);
        const int before = CountingState::steps;
        size_t mark = trace.size();
        h.stage->onFocusLost();
        EXPECT_EQ(since(mark), (std::vector<std::string>{"focusLost", "input onFocusLost"}));
        EXPECT_EQ(h.stage->frameRate, autoPause ? 10 : 120);
        mark = trace.size();
        h.frameAt(500);
        h.frameAt(1000);
        EXPECT_EQ(h.game->ticks, 1000) << "the time is still measured";
        const auto paused = since(mark);
        const bool drew = std::find(paused.begin(), paused.end(), "preDraw") != paused.end();
        EXPECT_EQ(drew, !autoPause);
        EXPECT_EQ(CountingState::steps - before, autoPause ? 0 : 2);

        mark = trace.size();
        h.stage->onFocusGained({});
        EXPECT_EQ(since(mark), (std::vector<std::string>{"focusGained", "input onFocus"}));
        EXPECT_EQ(h.stage->frameRate, 120);
        h.frameAt(1005);
        EXPECT_EQ(h.game->_elapsedMS, 5) << "only the time since the previous frame event";
    }
}

// ---- the frame after a close

// After a close the application runs frames while input taken before it has yet to show: the
// first steps at least once whatever its time, and on until every edge has shown, so that a tap
// taken with the close (pressed and released since the last step) shows its press, then its
// release, where a volume key acts; so do taps queued behind it. With a fixed timestep at 1 ms
// frames (one step in eight by time, none in the frame right after a step), and with one step per
// frame. The close may come a frame after the tap: that frame showed the press (or, not stepping,
// nothing), and the release is still to show. A screen switch the first step asks for is left: no
// one would see the new screen start.
TEST(NxGameLoop, AfterACloseStepsRunUntilTheTapsTakenBeforeItHaveShown) {
    struct Case {
        const char* name;
        Bool fixedTimestep;
        Bool switchOnPress;
        int taps;                      // in one poll
        bool closeAFrameLater;         // else with the taps
        std::vector<std::string> seen; // the tapped key in each step from the taps' frame on
    };
    const std::vector<std::string> oneTap = {"just pressed", "just released"};
    const Case cases[] = {
        {"fixed timestep", true, false, 1, false, oneTap},
        {"one step per frame", false, false, 1, false, oneTap},
        {"a switch asked at the press", true, true, 1, false, {"just pressed"}},
        {"three taps, one step per frame",
         false,
         false,
         3,
         false,
         {"just pressed", "just released", "just pressed", "just released", "just pressed", "just released"}},
        {"the press shown a frame before the close", false, false, 1, true, oneTap},
        {"the taps' frame stepping not at all", true, false, 1, true, oneTap},
        {"three taps, their press shown a frame before the close",
         false,
         false,
         3,
         true,
         {"just pressed", "just released", "just pressed", "just released", "just pressed", "just released"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        struct ProbeScope {
            ~ProbeScope() { ProbeState::onStep = nullptr; }
        } probeScope;
        GameHarness h;
        h.start(&ProbeState::staticClass(), 120, 1000);
        NxG::fixedTimestep = c.fixedTimestep;
        std::vector<std::string> seen;
        ProbeState::onStep = [&] {
            if (NxG::keys->checkStatus(NxKey::A, NxInputState::JUST_PRESSED)) {
                seen.push_back("just pressed");
                if (c.switchOnPress) NxG::switchState(make<GameTracedState>());
            } else {
                seen.push_back(NxG::keys->checkStatus(NxKey::A, NxInputState::JUST_RELEASED) ? "just released"
                                                                                             : "up");
            }
        };
        // Up to the frame after which a step has run.
        for (int frames = 0; seen.empty() && frames < 100; ++frames)
            h.headless.runFrames(1);
        ASSERT_FALSE(seen.empty());
        seen.clear();

        const double at = h.headless.nextFrameTime();
        for (int tap = 0; tap < c.taps; ++tap) {
            h.headless.keyDown(at, NxKey::A);
            h.headless.keyUp(at, NxKey::A);
        }
        // Between the taps' frame and the next.
        const double closeAt = c.closeAFrameLater ? at + 0.5 : at;
        h.headless.schedule(closeAt, [&h](app::EventSink&) { h.application.exit(0); });
        EXPECT_EQ(h.headless.runFrames(5), c.closeAFrameLater ? 2 : 1);
        EXPECT_EQ(h.headless.exitCode(), 0);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "A create"), 0);
    }
}
