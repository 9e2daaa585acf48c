// The headless run: frames on the injected clock, scripted events at exact times, exit.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"
#include "tests/platform/app/RecordingSink.h"

using apptest::RecordingSink;

namespace {

struct HeadlessRun : ::testing::Test {
    app::Application application;
    RecordingSink sink;
    app::Headless headless{application};

    HeadlessRun() {
        application.setEventSink(&sink);
        sink.clock = &application.clock();
    }
};

} // namespace

TEST_F(HeadlessRun, FramesAdvanceTheClockExactlyAtTheDefaultRate) {
    EXPECT_EQ(application.frameRate(), 120);
    EXPECT_EQ(headless.runFrames(3), 3);
    // 1000 / 120 per frame: three frames land on 25 ms exactly.
    EXPECT_EQ(sink.log, (std::vector<std::string>{"@8.33333 frame", "@16.6667 frame", "@25 frame"}));
    EXPECT_EQ(application.clock().nowMs(), 25.0);
    EXPECT_EQ(application.clock().millis(), 25);

    EXPECT_EQ(headless.runFrames(117), 117);
    EXPECT_EQ(application.clock().nowMs(), 1000.0); // no drift after 120 frames
}

TEST_F(HeadlessRun, ScriptedEventsComeBeforeTheFrameTheyAreDueForInTimeOrder) {
    headless.keyUp(16, 'A');
    headless.keyDown(10, 'A');
    headless.focusLost(16.6666);
    headless.focusGained(20, {39, 'A'});                  // Right and A still held
    headless.mouseMove(8.3, 5, 6);                        // due before the first frame (8.333...)
    headless.mouseDown(25, app::MouseButton::Left, 1, 2); // exactly on the third frame's time
    headless.gamepadAxis(25, 0, 1, -0.5);                 // same time: kept in script order

    EXPECT_EQ(headless.runFrames(3), 3);
    EXPECT_EQ(sink.log, (std::vector<std::string>{
                            "@8.3 move 5,6",
                            "@8.33333 frame",
                            "@10 down 65/97",
                            "@16 up 65/97",
                            "@16.6666 focusOut",
                            "@16.6667 frame",
                            "@20 focusIn [39/0] [65/97]",
                            "@25 mouseDown left 1,2",
                            "@25 padAxis 0 1 -0.5",
                            "@25 frame",
                        }));
    EXPECT_EQ(headless.pendingEvents(), 0u);
}

TEST_F(HeadlessRun, EventsScriptedForLaterFramesWait) {
    headless.gamepadAdded(100, 0, "Test Pad");
    headless.runFrames(11); // up to 91.67 ms
    EXPECT_EQ(headless.pendingEvents(), 1u);
    headless.runFrames(1); // 100 ms
    EXPECT_EQ(sink.log.back(), "@100 frame");
    EXPECT_EQ(sink.log[sink.log.size() - 2], "@100 padAdded 0 Test Pad");
}

TEST_F(HeadlessRun, AChangedFrameRateTakesEffectAfterTheFrameThatSetItWithoutDrift) {
    struct RateSink : RecordingSink {
        app::Application* app = nullptr;
        int frames = 0;
        void onFrame() override {
            RecordingSink::onFrame();
            if (++frames == 2) app->setFrameRate(10);
        }
    } rateSink;
    rateSink.app = &application;
    rateSink.clock = &application.clock();
    application.setEventSink(&rateSink);

    headless.runFrames(4);
    EXPECT_EQ(rateSink.log, (std::vector<std::string>{"@8.33333 frame", "@16.6667 frame", "@116.667 frame",
                                                      "@216.667 frame"}));
}

TEST_F(HeadlessRun, ExitEndsTheRunAfterTheFrameAndRunsListenersOnceInOrder) {
    struct ExitSink : RecordingSink {
        app::Application* app = nullptr;
        int frames = 0;
        void onFrame() override {
            RecordingSink::onFrame();
            if (++frames == 2) {
                app->exit(3);
                app->exit(4); // the first code stands
            }
        }
    } exitSink;
    exitSink.app = &application;
    application.setEventSink(&exitSink);

    std::vector<std::string> calls;
    application.addExitListener([&](int code) { calls.push_back("first " + std::to_string(code)); });
    int removed = application.addExitListener([&](int) { calls.push_back("removed"); });
    application.addExitListener([&](int code) {
        calls.push_back("second " + std::to_string(code));
        application.exit(9); // asking again while exiting changes nothing
    });
    application.removeExitListener(removed);

    EXPECT_EQ(headless.runFrames(10), 2);
    EXPECT_EQ(headless.exitCode(), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 3", "second 3"}));
    EXPECT_EQ(exitSink.log, (std::vector<std::string>{"frame", "frame", "exit 3"}));

    // The listeners ran once; a later run and exit does not call them again.
    application.exit(0);
    EXPECT_EQ(headless.runFrames(1), 0);
    EXPECT_EQ(calls.size(), 2u);
}

// An exit asked for by an event ends the delivery: what was scripted after it is not
// delivered. The press delivered before it (here the very key that asked) still gets its frame,
// as in the real loop.
TEST_F(HeadlessRun, ExitFromAnEventSkipsTheRestOfTheScript) {
    struct QuitOnKey : RecordingSink {
        app::Application* app = nullptr;
        void onKeyDown(const app::KeyInfo& k) override {
            RecordingSink::onKeyDown(k);
            if (k.keyCode == 27) app->exit(0);
        }
    } quitSink;
    quitSink.app = &application;
    application.setEventSink(&quitSink);
    headless.keyDown(1, 27);
    headless.keyDown(2, 'B');

    EXPECT_EQ(headless.runFrames(5), 1);
    EXPECT_EQ(quitSink.log, (std::vector<std::string>{"down 27/27", "frame", "exit 0"}));
}

// Presses scripted before a close in one frame act before it: the frame runs at its time, then
// the run ends. What is no press (the pointer moving, the focus going) leaves a close as it
// was, without a frame more.
TEST(Headless, PressesScriptedBeforeACloseGetTheirFrameFirst) {
    struct Case {
        const char* name;
        std::function<void(app::Headless&)> script; // at 5 ms, before the close at 5 ms
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"a key",
         [](app::Headless& h) { h.keyDown(5, 'A'); },
         {"@5 down 65/97", "@8.33333 frame", "@8.33333 exit 0"}},
        {"a key's release",
         [](app::Headless& h) { h.keyUp(5, 'A'); },
         {"@5 up 65/97", "@8.33333 frame", "@8.33333 exit 0"}},
        {"a mouse click",
         [](app::Headless& h) { h.mouseDown(5, app::MouseButton::Left, 1, 2); },
         {"@5 mouseDown left 1,2", "@8.33333 frame", "@8.33333 exit 0"}},
        {"a controller button",
         [](app::Headless& h) { h.gamepadButton(5, 0, 6, true); },
         {"@5 padButton 0 6 down", "@8.33333 frame", "@8.33333 exit 0"}},
        {"the pointer moving and the focus going",
         [](app::Headless& h) {
             h.mouseMove(5, 1, 2);
             h.focusLost(5);
         },
         {"@5 move 1,2", "@5 focusOut", "@5 exit 0"}},
        {"nothing", [](app::Headless&) {}, {"@5 exit 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::Application application;
        RecordingSink sink;
        application.setEventSink(&sink);
        app::Headless headless(application);
        sink.clock = &application.clock();
        c.script(headless);
        headless.schedule(5, [&application](app::EventSink&) { application.exit(0); });
        const bool framed = std::find(c.log.begin(), c.log.end(), "@8.33333 frame") != c.log.end();
        EXPECT_EQ(headless.runFrames(5), framed ? 1 : 0);
        EXPECT_EQ(headless.exitCode(), 0);
        EXPECT_EQ(sink.log, c.log);
    }
}

// Input the sink still holds at a close (a tap's release shown a step after its press) gets
// frames at their times, each with the exit asked for, while it holds some and at most
// MostFramesAfterClose; a run of fewer frames than that leaves the rest to the next.
TEST(Headless, InputTheSinkHoldsAtACloseGetsFramesUntilItIsDelivered) {
    struct Case {
        const char* name;
        int held;                   // frames the sink holds input for, from the close at 5 ms on
        std::vector<int> runs;      // runFrames's n, one call each
        std::vector<int> framesRun; // what each call returns
        int framesAfterExit;
    };
    const int most = app::Application::MostFramesAfterClose;
    const Case cases[] = {
        {"nothing held", 0, {5}, {0}, 0},
        {"held for a frame", 1, {5}, {1}, 1},
        {"held for three frames, over two runs", 3, {2, 5}, {2, 1}, 3},
        {"held for good", 1000, {most + 5}, {most}, most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct HoldingSink : RecordingSink {
            const app::Application* app = nullptr;
            int held = 0;
            bool inputWaiting() const override { return held > 0; }
            void onFrame() override {
                RecordingSink::onFrame();
                if (app->exitRequested()) --held;
            }
        } sink;
        app::Application application;
        sink.app = &application;
        application.setEventSink(&sink);
        app::Headless headless(application);
        sink.clock = &application.clock();
        headless.schedule(5, [&](app::EventSink&) {
            sink.held = c.held;
            application.exit(0);
        });
        std::vector<int> framesRun;
        for (const int n : c.runs)
            framesRun.push_back(headless.runFrames(n));
        EXPECT_EQ(framesRun, c.framesRun);
        EXPECT_EQ(headless.exitCode(), 0);
        std::vector<std::string> log;
        for (int frame = 1; frame <= c.framesAfterExit; ++frame)
            log.push_back("@" + RecordingSink::num(frame * 1000.0 / 120) + " frame");
        log.push_back("@" + RecordingSink::num(std::max(5.0, c.framesAfterExit * 1000.0 / 120)) + " exit 0");
        EXPECT_EQ(sink.log, log);
    }
}

TEST_F(HeadlessRun, KeysTheTableDoesNotKnowAreRefused) {
    EXPECT_THROW(headless.keyDown(0, 999), rt::Error);
    EXPECT_THROW(headless.focusGained(0, {39, 999}), rt::Error);
    EXPECT_EQ(headless.pendingEvents(), 0u);
}

TEST(Headless, AFrameRateRaisedBetweenFramesTakesEffectAtOnce) {
    // As the engine does on focus changes: 10 frames a second while unfocused, 120 again
    // as soon as the focus returns.
    struct Sink : app::EventSink {
        app::Application* app = nullptr;
        std::vector<double> frames;
        void onFrame() override { frames.push_back(app->clock().nowMs()); }
        void onFocusLost() override { app->setFrameRate(10); }
        void onFocusGained(const std::vector<app::KeyInfo>&) override { app->setFrameRate(120); }
    } sink;
    app::Application application;
    app::Headless headless(application, 0);
    application.setFrameRate(120);
    sink.app = &application;
    application.setEventSink(&sink);
    headless.focusLost(1);
    headless.focusGained(20);
    headless.runFrames(3);
    // At 1 ms the next frame moves to a 10th of a second after the start; at 20 ms, back on
    // 120 a second, it is due at once, and being late the schedule starts again from it.
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_NEAR(sink.frames[0], 20, 1e-9);
    EXPECT_NEAR(sink.frames[1], 20 + 1000.0 / 120, 1e-9);
    EXPECT_NEAR(sink.frames[2], 20 + 2000.0 / 120, 1e-9);
}

TEST_F(HeadlessRun, TheStandInDisplaysRefreshRateIsSetAndReadAfreshEachTime) {
    EXPECT_EQ(application.displayRefreshRate(), 60) << "the default";
    for (int hz : {144, 0, 75}) {
        headless.setRefreshRate(hz);
        EXPECT_EQ(application.displayRefreshRate(), hz);
    }
    headless.setRefreshRate(-5);
    EXPECT_EQ(application.displayRefreshRate(), 0) << "a negative rate is an unknown one";
    const app::DisplayMode mode = application.mainWindow()->displayMode();
    EXPECT_EQ(mode.width, app::Window::HeadlessDisplayMode.width) << "the size stays";
    EXPECT_EQ(mode.height, app::Window::HeadlessDisplayMode.height);
}

TEST(ApplicationRefreshRate, NoWindowIsAnUnknownRate) {
    app::Application application;
    EXPECT_EQ(application.displayRefreshRate(), 0);
}
